#pragma once
// The operating-system facilities the commands use, each behind one small seam. The desktop
// program fills these with GTK / libsecret / GIO implementations; tests and tools/hostcall with
// scripted or in-memory ones.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct FileFilter {
    std::string name;                   // shown in the dialog
    std::vector<std::string> patterns;  // "*.pdf"
};

struct OpenDialogRequest {
    std::string title;
    std::vector<FileFilter> filters;
    bool multiple = false;
};

struct SaveDialogRequest {
    std::string title;
    std::string suggested_name;
    std::vector<FileFilter> filters;
};

// Blocking calls made from worker threads; an implementation that needs the UI thread marshals
// there and waits. std::nullopt means the user cancelled.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual std::optional<std::vector<std::filesystem::path>> open(const OpenDialogRequest&) = 0;
    virtual std::optional<std::filesystem::path> save(const SaveDialogRequest&) = 0;
};

class LinkOpener {
  public:
    virtual ~LinkOpener() = default;
    virtual bool open(const std::string& url) = 0;
};

struct Platform {
    std::shared_ptr<Dialogs> dialogs;
    std::shared_ptr<LinkOpener> links;
};

}  // namespace velmora
