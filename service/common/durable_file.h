#pragma once
// Files the service tells a client it has stored: an upload, an import, the owner's export.
// Once the answer has said "stored", a power cut must not take the file, or the name it was
// renamed to, back; and a file written for a record whose transaction then rolls back must not
// stay on the disk with no row naming it.
#include <functional>
#include <string>
#include <vector>

namespace velmora::service {

// Writes `bytes` to folder/name through a temporary name, then flushes the file and the folder
// entries that name it (the folder's own entry too when this call made the folder) before
// answering true. On failure nothing is left under either name.
bool write_durably(const std::string& folder, const std::string& name, const std::string& bytes);

// Makes the folder when missing, with its entry in its parent flushed; false when it cannot.
bool make_folder_durably(const std::string& folder);

// Called with each path flushed to the disk, in order; tests watch the flushes with it.
void set_sync_observer(std::function<void(const std::string& path)> observer);

// Paths written for a transaction that has not committed yet: removed, newest first, when this
// goes out of scope unless keep() was called once the commit succeeded.
class UncommittedFiles {
  public:
    UncommittedFiles() = default;
    UncommittedFiles(const UncommittedFiles&) = delete;
    UncommittedFiles& operator=(const UncommittedFiles&) = delete;
    ~UncommittedFiles();

    void add(std::string path) { paths_.push_back(std::move(path)); }
    void keep() { paths_.clear(); }

  private:
    std::vector<std::string> paths_;
};

}  // namespace velmora::service
