/*
 * Errors travel as values: fail() wraps an error in a Failure, which converts into any Result
 * whose error type can be built from it, while a plain T converts into the success side. Result<T,
 * E> keeps one alternative in a std::variant, and Result<void, E> keeps an error plus a flag; ok()
 * tells which side is held. VM_TRY is a GCC/Clang statement expression that unwraps a value or
 * returns the failure early.
 */
#pragma once
// One project-wide result type: errors are values, never exceptions across a boundary.
#include <type_traits>
#include <utility>
#include <variant>

namespace velmora {

template <class E>
struct Failure {
    E error;
};

// std::decay_t drops references and const, so fail on a const lvalue stores a plain copy and a
// string literal becomes Failure<const char*>.
template <class E>
Failure<std::decay_t<E>> fail(E&& e) {
    return Failure<std::decay_t<E>>{std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Result {
  public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    template <class U>
    requires std::is_constructible_v<E, U> Result(Failure<U> f)
        : v_(std::in_place_index<1>, E(std::move(f.error))) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // std::get throws std::bad_variant_access when the result holds an error, so check ok() first.
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    E& error() & { return std::get<1>(v_); }
    const E& error() const& { return std::get<1>(v_); }
    E&& error() && { return std::get<1>(std::move(v_)); }

  private:
    std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
  public:
    Result() = default;
    template <class U>
    requires std::is_constructible_v<E, U> Result(Failure<U> f)
        : err_(E(std::move(f.error))), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    E& error() & { return err_; }
    const E& error() const& { return err_; }
    E&& error() && { return std::move(err_); }

  private:
    // A successful void result still holds a default-constructed E, which is what error() returns
    // then; E must be default-constructible.
    E err_{};
    bool failed_ = false;
};

}  // namespace velmora

// Propagates a failed Result to the caller; yields the value otherwise.
#define VM_TRY(expr)                                                       \
    ({                                                                     \
        auto _vm_r = (expr);                                               \
        if (!_vm_r.ok()) return ::velmora::fail(std::move(_vm_r).error()); \
        std::move(_vm_r).value();                                          \
    })

// The do-while(0) makes the macro one statement, and it never calls value(), which Result<void, E>
// lacks.
#define VM_TRY_VOID(expr)                                                  \
    do {                                                                   \
        auto _vm_r = (expr);                                               \
        if (!_vm_r.ok()) return ::velmora::fail(std::move(_vm_r).error()); \
    } while (0)
