#pragma once
// Everything a command handler may touch: the three shared states and the platform seams.
namespace velmora {

struct AuthState;
struct FileState;
struct UpdateState;
struct Platform;

struct HostContext {
    AuthState& auth;
    FileState& files;
    UpdateState& updates;
    Platform& platform;
};

}  // namespace velmora
