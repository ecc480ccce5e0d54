#include "file_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "file_hold.h"
#include "file_kind.h"
#include "http_policy.h"
#include "utf8.h"

namespace velmora {
namespace {

using enum DocFormat;

constexpr SaveTargetInfo kTargets[] = {
    {"quotePdf", "POST", "/api/quotes/{id}/pdf", "teklif", "PDF'yi kaydedin", Pdf},
    {"servicePdf", "POST", "/api/service-records/{id}/completion-pdf", "servis-ozeti",
     "PDF'yi kaydedin", Pdf},
    {"paymentProof", "", "", "", "", Pdf},
    {"customerStatementPdf", "GET", "/api/customers/{id}/statement/pdf", "hesap-ekstresi",
     "Hesap ekstresini kaydedin", Pdf},
    {"customerStatementXlsx", "GET", "/api/customers/{id}/statement/xlsx", "hesap-ekstresi.xlsx",
     "Hesap ekstresini kaydedin", Excel},
    {"dailyReportPdf", "GET", "/api/daily-report/pdf", "gunluk-rapor", "Raporu kaydedin", Pdf},
    {"stockList", "GET", "/api/stock/cards-export", "stok-listesi.xlsx",
     "Excel dosyasını kaydedin", Excel},
    {"shopDataExport", "GET", "/api/shop-data-export/{id}/download", "velmora-veriler.xlsx",
     "Verilerinizi kaydedin", Excel},
};

const DocFormatInfo kFormats[] = {
    {"PDF belgesi", {"pdf"}},
    {"Excel çalışma kitabı", {"xlsx"}},
};

std::optional<SaveTarget> target_named(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kTargets); ++i)
        if (kTargets[i].name == name) return static_cast<SaveTarget>(i);
    return std::nullopt;
}

bool is_digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool one_of(std::string_view v, std::initializer_list<std::string_view> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

// Shape only: digits with hyphens at positions 5 and 8.
bool is_dashed_date(std::string_view s) {
    return s.size() == 10 && s[4] == '-' && s[7] == '-' && is_digits(s.substr(0, 4)) &&
           is_digits(s.substr(5, 2)) && is_digits(s.substr(8, 2));
}

std::optional<std::string> stock_list_query(const Json& list) {
    std::string query;
    auto add = [&](std::string_view name, std::string_view value) {
        query += query.empty() ? "?" : "&";
        query.append(name).append("=").append(percent_encode(value));
    };
    if (auto it = list.find("isActive"); it != list.end()) add("isActive", it->get<bool>() ? "true" : "false");
    if (auto it = list.find("q"); it != list.end()) {
        std::string_view q = trim_unicode_space(it->get_ref<const std::string&>());
        if (!q.empty()) {
            if (!is_valid_utf8(q)) return std::nullopt;
            std::size_t pos = 0, chars = 0;
            while (pos < q.size()) {
                char32_t c = *next_code_point(q, pos);
                if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || ++chars > 80) return std::nullopt;
            }
            add("q", q);
        }
    }
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = list.find(key);
        if (it == list.end()) return std::nullopt;
        return it->get<std::string>();
    };
    if (auto v = text("sortBy")) {
        if (!one_of(*v, {"name", "brand", "status", "stockCode"})) return std::nullopt;
        add("sortBy", *v);
    }
    if (auto v = text("sortOrder")) {
        if (!one_of(*v, {"asc", "desc"})) return std::nullopt;
        add("sortOrder", *v);
    }
    if (auto v = text("status")) {
        if (!one_of(*v, {"OUT_OF_STOCK", "CRITICAL", "LOW", "SUFFICIENT"})) return std::nullopt;
        add("status", *v);
    }
    return query;
}

std::optional<std::string> daily_report_query(const Json& report) {
    const std::string& period = report.at("period").get_ref<const std::string&>();
    if (!one_of(period, {"DAY", "WEEK", "MONTH", "YEAR"})) return std::nullopt;
    std::string query = "?period=" + period;
    if (auto it = report.find("date"); it != report.end()) {
        const std::string& date = it->get_ref<const std::string&>();
        if (!is_report_day(date)) return std::nullopt;
        query += "&date=" + date;
    }
    return query;
}

std::uint32_t le16(std::string_view b, std::size_t at) {
    return std::uint8_t(b[at]) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8);
}
std::uint32_t le32(std::string_view b, std::size_t at) {
    return le16(b, at) | (le16(b, at + 2) << 16);
}

bool accepted_workbook_name(SaveTarget target, std::string_view name) {
    if (target == SaveTarget::StockList)
        return name.size() == 28 && name.starts_with("stok-listesi-") &&
               name.ends_with(".xlsx") && is_dashed_date(name.substr(13, 10));
    if (target != SaveTarget::CustomerStatementXlsx) return false;
    constexpr std::string_view kHead = "hesap-ekstresi-", kTail = ".xlsx";
    if (name.size() < 20 || !name.starts_with(kHead) || !name.ends_with(kTail)) return false;
    std::string_view middle = name.substr(kHead.size(), name.size() - kHead.size() - kTail.size());
    if (middle.size() == 8 && is_digits(middle)) return true;
    std::size_t dash = middle.rfind('-');
    if (dash == std::string_view::npos) return false;
    std::string_view label = middle.substr(0, dash), digits = middle.substr(dash + 1);
    return !label.empty() && label.size() <= 40 && digits.size() == 8 && is_digits(digits) &&
           std::all_of(label.begin(), label.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
           });
}

struct TempFile {
    std::string path;
    int fd = -1;
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!path.empty()) ::unlink(path.c_str());
    }
    void keep() { path.clear(); }
};

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

const SaveTargetInfo& save_target_info(SaveTarget target) {
    return kTargets[static_cast<std::size_t>(target)];
}

const DocFormatInfo& doc_format_info(DocFormat format) {
    return kFormats[static_cast<std::size_t>(format)];
}

bool is_report_day(std::string_view s) {
    if (!is_dashed_date(s)) return false;
    int year = std::stoi(std::string(s.substr(0, 4)));
    int month = std::stoi(std::string(s.substr(5, 2)));
    int day = std::stoi(std::string(s.substr(8, 2)));
    if (year < 2000 || year > 2100 || month < 1 || month > 12 || day < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

Result<SaveRequest, std::string_view> plan_save(const Json& args) {
    const std::string& target_name = args.at("target").get_ref<const std::string&>();
    const std::string& id = args.at("id").get_ref<const std::string&>();
    auto list = args.find("list");
    auto report = args.find("report");
    bool has_list = list != args.end(), has_report = report != args.end();
    auto target = target_named(target_name);
    auto refuse = [] { return fail(std::string_view("invalidRequest")); };
    if (!target) return refuse();
    SaveRequest plan{*target, id, {}};
    std::optional<std::string> query = std::string();
    if (!has_list && !has_report) {
        if (*target == SaveTarget::DailyReportPdf || *target == SaveTarget::StockList ||
            !is_public_id(id))
            return refuse();
    } else if (has_report && !has_list) {
        if (*target != SaveTarget::DailyReportPdf || id != "report") return refuse();
        query = daily_report_query(*report);
    } else if (has_list && !has_report) {
        if (*target != SaveTarget::StockList || id != "list") return refuse();
        query = stock_list_query(*list);
    } else {
        return refuse();
    }
    if (!query) return refuse();
    std::string path(save_target_info(*target).path_template);
    if (auto at = path.find("{id}"); at != std::string::npos) path.replace(at, 4, id);
    plan.path = path + *query;
    return plan;
}

bool is_workbook(std::string_view b) {
    if (b.size() < 22 || !b.starts_with(std::string_view("PK\x03\x04", 4))) return false;
    std::size_t lowest = b.size() > 65'557 ? b.size() - 65'557 : 0;
    std::optional<std::size_t> eocd;
    for (std::size_t pos = b.size() - 22;; --pos) {
        if (b.substr(pos, 4) == std::string_view("PK\x05\x06", 4) &&
            pos + 22 + le16(b, pos + 20) == b.size()) {
            eocd = pos;
            break;
        }
        if (pos == lowest) break;
    }
    if (!eocd) return false;
    std::size_t entries = std::min<std::size_t>(le16(b, *eocd + 10), 10'000);
    std::size_t cd_size = le32(b, *eocd + 12), cd_offset = le32(b, *eocd + 16);
    if (cd_offset > b.size() || cd_size > b.size() - cd_offset) return false;
    std::string_view cd = b.substr(cd_offset, cd_size);
    bool content_types = false, workbook = false;
    std::size_t p = 0;
    for (std::size_t i = 0; i < entries && p + 46 <= cd.size(); ++i) {
        if (cd.substr(p, 4) != std::string_view("PK\x01\x02", 4)) break;
        std::size_t name_len = le16(cd, p + 28), extra = le16(cd, p + 30),
                    comment = le16(cd, p + 32);
        if (p + 46 + name_len > cd.size()) break;
        std::string_view name = cd.substr(p + 46, name_len);
        content_types = content_types || name == "[Content_Types].xml";
        workbook = workbook || name == "xl/workbook.xml";
        p += 46 + name_len + extra + comment;
    }
    return content_types && workbook;
}

std::string proposed_save_name(SaveTarget target, const std::optional<std::string>& server_name) {
    const SaveTargetInfo& info = save_target_info(target);
    if (info.format == DocFormat::Pdf)
        return picked_display_name(server_name ? *server_name : std::string(info.default_name),
                                   PickedKind::Pdf);
    if (server_name && accepted_workbook_name(target, *server_name)) return *server_name;
    return std::string(info.default_name);
}

SaveFileOps default_save_file_ops() { return {&std::rename}; }

Result<void, std::string_view> write_document(const std::filesystem::path& chosen,
                                              std::string_view bytes, DocFormat format,
                                              std::string_view origin_url,
                                              const SaveFileOps& ops) {
    auto write_failed = [] { return fail(std::string_view("writeFailed")); };
    const std::string full = chosen.string();
    const std::string name = chosen.filename().string();
    if (!path_is_safe(full) || name.empty() || !is_valid_utf8(name) ||
        name.find(':') != std::string::npos)
        return write_failed();
    auto ext = file_extension(name);
    const auto& allowed = doc_format_info(format).extensions;
    if (!ext || std::find(allowed.begin(), allowed.end(), *ext) == allowed.end())
        return fail(std::string_view("wrongExtension"));
    std::filesystem::path folder = chosen.parent_path();
    if (folder.empty()) return write_failed();

    TempFile temp;
    temp.path = (folder / (".velmora-" + random_hex(8) + ".part")).string();
    temp.fd = ::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (temp.fd < 0) {
        temp.path.clear();  // not ours: it existed already or was never made
        return write_failed();
    }
    if (!write_all(temp.fd, bytes) || ::fsync(temp.fd) != 0) return write_failed();
    // Marks the file as downloaded so file managers and viewers can treat it with care; file
    // systems without user attributes simply go without the mark.
    (void)::fsetxattr(temp.fd, "user.xdg.origin.url", origin_url.data(), origin_url.size(), 0);
    int fd = temp.fd;
    temp.fd = -1;
    if (::close(fd) != 0) return write_failed();
    if (ops.rename(temp.path.c_str(), full.c_str()) != 0) return write_failed();
    temp.keep();
    // The rename is durable only once the folder's entry is on disk too.
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace velmora
