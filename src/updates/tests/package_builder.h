#pragma once
// Builds .tar.gz packages in memory, hostile ones included, for the unpack and install tests.
#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <vector>

namespace velmora::updates::testing {

struct Entry {
    std::string path;
    enum Kind { File, Dir, Symlink, Hardlink, CharDevice, Fifo } kind = File;
    std::string content;  // file bytes, or the link target
    int mode = 0644;
};

inline std::string build_package(const std::vector<Entry>& entries) {
    std::vector<char> buffer(64 << 20);
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_perm(entry, e.mode);
        switch (e.kind) {
            case Entry::File:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
                break;
            case Entry::Dir:
                archive_entry_set_filetype(entry, AE_IFDIR);
                break;
            case Entry::Symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, e.content.c_str());
                break;
            case Entry::Hardlink:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, e.content.c_str());
                break;
            case Entry::CharDevice:
                archive_entry_set_filetype(entry, AE_IFCHR);
                archive_entry_set_rdev(entry, 0x0103);
                break;
            case Entry::Fifo:
                archive_entry_set_filetype(entry, AE_IFIFO);
                break;
        }
        archive_write_header(a, entry);
        if (e.kind == Entry::File) archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    return std::string(buffer.data(), used);
}

// A program tree whose bin/velmora says which version it is.
inline std::vector<Entry> program_tree(const std::string& version) {
    return {
        {"bin", Entry::Dir, "", 0755},
        {"bin/velmora", Entry::File, "#!/bin/sh\necho velmora " + version + "\n", 0755},
        {"share", Entry::Dir, "", 0755},
        {"share/velmora", Entry::Dir, "", 0755},
        {"share/velmora/notes.txt", Entry::File, "release " + version + "\n"},
        {"share/velmora/latest", Entry::Symlink, "notes.txt"},
    };
}

}  // namespace velmora::updates::testing
