/*
 * Turns a save command into one request to the service, then downloads the document, checks it,
 * asks the user where to put it and writes it there. plan_save checks the target, id and query
 * pairing and builds the request path. handle_file_save either asks for a location before
 * downloading (the data export) or downloads first, so that a server-proposed name can be offered.
 * download confirms a PDF by sniffing its bytes and a workbook by walking the ZIP central
 * directory. write_document fills a private temporary file beside the target, flushes it and
 * renames it over the target. Only one save runs at a time, through FileState::save_busy, and the
 * session generation read at the start is checked again after each long wait.
 */
#include "file_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "api_error.h"
#include "auth_state.h"
#include "fetch_transport.h"
#include "file_errors.h"
#include "file_hold.h"
#include "file_kind.h"
#include "file_state.h"
#include "http_policy.h"
#include "platform/platform.h"
#include "rules/calendar_day.h"
#include "rules/unsafe_chars.h"
#include "utf8.h"

namespace velmora {
namespace {

using enum DocFormat;

// Indexed by SaveTarget, and target_named casts an index back to the enum, so the rows must stay
// in the enum's order. default_name is a stem for PDFs (the extension is added later) but the
// whole file name for workbooks.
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
    {"stockList", "GET", "/api/stock/cards-export", "stok-listesi.xlsx", "Excel dosyasını kaydedin",
     Excel},
    {"shopDataExport", "GET", "/api/shop-data-export/{id}/download", "velmora-veriler.xlsx",
     "Verilerinizi kaydedin", Excel},
};

// Indexed by DocFormat, so the Pdf row must come before the Excel row.
const DocFormatInfo kFormats[] = {
    {"PDF belgesi", {"pdf"}},
    {"Excel çalışma kitabı", {"xlsx"}},
};

// Linear search of the command's wire name; the index found becomes the SaveTarget because the
// table follows the enum's order.
std::optional<SaveTarget> target_named(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kTargets); ++i)
        if (kTargets[i].name == name) return static_cast<SaveTarget>(i);
    return std::nullopt;
}

// An empty string counts as all digits, so callers check the length first.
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

// Builds "?name=value&…" in a fixed order (isActive, q, sortBy, sortOrder, status) and leaves out
// any key that is absent. For example, isActive false with sortOrder "desc" gives
// "?isActive=false&sortOrder=desc". An empty result is still a success. An unknown enum value or a
// bad search text refuses the whole request rather than dropping the one parameter.
std::optional<std::string> stock_list_query(const Json& list) {
    std::string query;
    auto add = [&](std::string_view name, std::string_view value) {
        query += query.empty() ? "?" : "&";
        query.append(name).append("=").append(percent_encode(value));
    };
    if (auto it = list.find("isActive"); it != list.end())
        add("isActive", it->get<bool>() ? "true" : "false");
    if (auto it = list.find("q"); it != list.end()) {
        // A search that is only white space is left out, as if it had not been given.
        std::string_view q = trim_unicode_space(it->get_ref<const std::string&>());
        if (!q.empty()) {
            if (!is_valid_utf8(q)) return std::nullopt;
            std::size_t pos = 0, chars = 0;
            while (pos < q.size()) {
                char32_t c = *next_code_point(q, pos);
                // Limit of 80 code points, not bytes: a Turkish letter is two bytes of UTF-8 but
                // counts once.
                if (is_control_char(c) || ++chars > 80) return std::nullopt;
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

// period is required and must be one of the four fixed values; date is optional but must pass
// is_report_day. For example, {"period":"WEEK"} gives "?period=WEEK".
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

// Little-endian reads as the ZIP format stores its fields: the bytes 0x34 0x12 give 0x1234. The
// caller keeps `at` in range.
std::uint32_t le16(std::string_view b, std::size_t at) {
    return std::uint8_t(b[at]) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8);
}
std::uint32_t le32(std::string_view b, std::size_t at) {
    return le16(b, at) | (le16(b, at + 2) << 16);
}

// Only a name of a known shape passes. Stock list: 13 + 10 + 5 = 28 characters, with a YYYY-MM-DD
// middle. Statement: the middle is either 8 digits or label-8digits. For example,
// "hesap-ekstresi-ab-12345678.xlsx" splits at the last hyphen into "ab" and "12345678" and is
// accepted. Every other target, and every other name, falls back to the default name.
bool accepted_workbook_name(SaveTarget target, std::string_view name) {
    if (target == SaveTarget::StockList)
        return name.size() == 28 && name.starts_with("stok-listesi-") && name.ends_with(".xlsx") &&
               is_dashed_date(name.substr(13, 10));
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

// Owns the temporary file: on destruction it closes the descriptor if still open and removes the
// file unless keep() has cleared the path. Every early return in write_document therefore cleans
// up.
struct TempFile {
    std::string path;
    int fd = -1;
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!path.empty()) ::unlink(path.c_str());
    }
    void keep() { path.clear(); }
};

// The mask new files get, read without umask(2), which would change it for every thread while
// it is looked at.
mode_t process_umask() {
    // "e" opens the file close-on-exec. If the file or its Umask line cannot be read, the mask is
    // 022.
    FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) return 022;
    char line[256];
    unsigned mask = 022;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    std::fclose(status);
    return static_cast<mode_t>(mask & 0777);
}

// A document replacing a file the user had made private stays private; a new one gets what any
// new file would. Execute and special bits are never carried over to a document.
mode_t saved_document_mode(const std::string& target) {
    // lstat, so a symbolic link at the target is not followed and does not count as an existing
    // regular file. An existing 0600 file stays 0600, a 0755 one becomes 0644, and a new file
    // under umask 022 gets 0644.
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        return existing.st_mode & 0666;
    return 0666 & ~process_umask();
}

// Keeps writing after partial writes and retries when a signal interrupts the call. A write that
// returns 0 counts as a failure so the loop cannot spin forever.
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

// Both year bounds are inclusive. parse_calendar_day decides the format and whether the day
// exists.
bool is_report_day(std::string_view s) {
    const auto day = parse_calendar_day(s);
    return day && day->year() >= std::chrono::year(2000) && day->year() <= std::chrono::year(2100);
}

// Exactly one pairing passes. With neither list nor report, the id must be a public id and the
// target cannot be the daily report or the stock list. With a report alone, the target must be the
// daily report with id "report". With a list alone, the target must be the stock list with id
// "list". Both together are refused. paymentProof passes with an empty path and is refused by the
// caller.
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
    // Starts as an empty query rather than nullopt, so the plain-id case passes the check below
    // unchanged.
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
    // Only the first "{id}" is replaced. For example, "/api/quotes/{id}/pdf" with id X becomes
    // "/api/quotes/X/pdf". Templates without it, like the daily report, keep their path.
    if (auto at = path.find("{id}"); at != std::string::npos) path.replace(at, 4, id);
    plan.path = path + *query;
    return plan;
}

// A workbook must start with a local-file signature and have at least the 22-byte
// end-of-central-directory record.
bool is_workbook(std::string_view b) {
    if (b.size() < 22 || !b.starts_with(std::string_view("PK\x03\x04", 4))) return false;
    // The end record is 22 bytes plus a comment of at most 65,535 bytes, so it starts no earlier
    // than 65,557 bytes before the end. The backward scan stops there.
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
    // The entry count is capped at 10,000, and the walk also stops at the directory's end, so a
    // forged count cannot make it run long.
    std::size_t entries = std::min<std::size_t>(le16(b, *eocd + 10), 10'000);
    std::size_t cd_size = le32(b, *eocd + 12), cd_offset = le32(b, *eocd + 16);
    // Written so that an offset plus a size cannot overflow: the size is compared against the
    // space left after the offset.
    if (cd_offset > b.size() || cd_size > b.size() - cd_offset) return false;
    std::string_view cd = b.substr(cd_offset, cd_size);
    bool content_types = false, workbook = false;
    std::size_t p = 0;
    // Each central-directory header is 46 fixed bytes, followed by the name, the extra field and
    // the comment, whose lengths sit at offsets 28, 30 and 32. Only the names are checked; the
    // compressed data is never read.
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
    // For PDFs, the server's name, or the default stem, is passed through picked_display_name with
    // the PDF kind.
    if (info.format == DocFormat::Pdf)
        return picked_display_name(server_name ? *server_name : std::string(info.default_name),
                                   PickedKind::Pdf);
    if (server_name && accepted_workbook_name(target, *server_name)) return *server_name;
    return std::string(info.default_name);
}

// Used outside tests; tests pass a rename that fails.
SaveFileOps default_save_file_ops() {
    return {&std::rename};
}

Result<void, std::string_view> write_document(const std::filesystem::path& chosen,
                                              std::string_view bytes, DocFormat format,
                                              std::string_view origin_url, const SaveFileOps& ops) {
    auto write_failed = [] { return fail(std::string_view("writeFailed")); };
    const std::string full = chosen.string();
    const std::string name = chosen.filename().string();
    // A colon is refused in the final name, together with unsafe paths and names that are empty or
    // not valid UTF-8.
    if (!path_is_safe(full) || name.empty() || !is_valid_utf8(name) ||
        name.find(':') != std::string::npos)
        return write_failed();
    auto ext = file_extension(name);
    const auto& allowed = doc_format_info(format).extensions;
    // file_extension lower-cases, so "Rapor.PDF" is accepted for a PDF. A name with no extension
    // is refused as well.
    if (!ext || std::find(allowed.begin(), allowed.end(), *ext) == allowed.end())
        return fail(std::string_view("wrongExtension"));
    std::filesystem::path folder = chosen.parent_path();
    if (folder.empty()) return write_failed();

    TempFile temp;
    // Placed in the target's own folder so that the final rename stays within one file system. The
    // random suffix and O_EXCL below keep two saves from sharing a file.
    temp.path = (folder / (".velmora-" + random_hex(8) + ".part")).string();
    // Private while its bytes are written; it gets its final mode just before it takes the
    // target's place.
    temp.fd = ::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (temp.fd < 0) {
        temp.path.clear();  // not ours: it existed already or was never made
        return write_failed();
    }
    // Flushed before the rename, so a crash cannot leave the target name pointing at incomplete
    // data.
    if (!write_all(temp.fd, bytes) || ::fsync(temp.fd) != 0) return write_failed();
    // Marks the file as downloaded so file managers and viewers can treat it with care; file
    // systems without user attributes simply go without the mark.
    (void)::fsetxattr(temp.fd, "user.xdg.origin.url", origin_url.data(), origin_url.size(), 0);
    // The mode is computed from the target as it is before the rename, so the old file's
    // permissions are still visible.
    if (::fchmod(temp.fd, saved_document_mode(full)) != 0) return write_failed();
    // The descriptor is taken out of TempFile before closing, so the destructor never closes it a
    // second time. If close fails, the destructor still removes the file.
    int fd = temp.fd;
    temp.fd = -1;
    if (::close(fd) != 0) return write_failed();
    // Once the rename succeeds the temporary path names the user's file, so keep() stops the
    // destructor from deleting it.
    if (ops.rename(temp.path.c_str(), full.c_str()) != 0) return write_failed();
    temp.keep();
    // The rename is durable only once the folder's entry is on disk too.
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return {};
}

// ---- the command ---------------------------------------------------------------------------

namespace {

using Kind = ApiError::Kind;
// 15 × 1,048,576 bytes, enforced both by the transport limit and by the size check after the
// download.
constexpr std::size_t kDocumentLimit = 15'728'640;
// The fixed JSON body sent with the service-summary POST.
constexpr std::string_view kServiceBody =
    R"({"items":[{"quantity":1,"title":"Servis","unitAmountCents":0}],"laborChargeCents":0})";

CommandOutcome document_failure(std::string_view code) {
    return fail(file_error(FileErrorSet::Document, code));
}

CommandOutcome api_failure(const ApiError& error) {
    // A session change during a save is reported among the document errors rather than as an API
    // error.
    if (error.kind == Kind::SessionChanged) return document_failure("sessionChanged");
    return fail(api_error_record(error, ApiDirection::Write));
}

struct Downloaded {
    std::string bytes;
    std::optional<std::string> server_name;
    std::string url;
};

Result<Downloaded, Json> download(HostContext& ctx, const SaveRequest& plan,
                                  std::uint64_t generation) {
    const SaveTargetInfo& info = save_target_info(plan.target);
    auto base = checked_api_base(ctx.auth.api_base);
    if (!base) return fail(api_failure(ApiError::of(Kind::BadResponse)).error());
    HttpRequest request;
    request.method = std::string(info.method);
    request.url = *base + plan.path;
    if (info.method == "POST") {
        request.headers = {{"Accept", "application/pdf, application/json"}};
        // Only the service summary sends a body; the quote POST goes without one.
        if (plan.target == SaveTarget::ServicePdf) {
            request.headers.emplace_back("Content-Type", "application/json");
            request.body = kServiceBody;
        }
    } else {
        request.headers = {{"Accept", "application/json"}};
    }
    request.timeout = std::chrono::seconds(120);
    request.max_response_bytes = kDocumentLimit;
    // Copied because the request is moved into the send and the URL is still needed as the file's
    // origin.
    const std::string url = request.url;
    auto sent = send_authorised(ctx.auth, std::move(request), generation);
    if (!sent) return fail(api_failure(sent.error()).error());
    HttpResponse& response = sent.value();
    const long status = response.status;
    if (status < 200 || status > 299)
        return fail(api_failure(http_error(ApiDirection::Write, response)).error());
    if (response.body_over_limit || response.body.size() > kDocumentLimit)
        return fail(document_failure("tooLarge").error());
    if (info.format == DocFormat::Pdf) {
        // PDFs may come back with 200 or 201 and must sniff as PDF. Workbooks need exactly 200 and
        // a valid ZIP workbook, and any other answer is "unsupported".
        if ((status != 200 && status != 201) || sniff(response.body) != Sniffed::Pdf)
            return fail(document_failure("notPdf").error());
    } else if (status != 200 || !is_workbook(response.body)) {
        return fail(document_failure("unsupported").error());
    }
    std::optional<std::string> server_name;
    for (const auto& [name, value] : response.headers)
        if (name == "content-disposition") {
            server_name = content_disposition_name(value);
            break;
        }
    return Downloaded{std::move(response.body), std::move(server_name), url};
}

// A service summary exists only for a finished service; asking the service first keeps a
// half-done record from being printed as complete.
Result<void, Json> require_completed(HostContext& ctx, const SaveRequest& plan,
                                     std::uint64_t generation) {
    auto record = api_read(ctx.auth, "/api/service-records/" + plan.id, {});
    if (!record) return fail(api_failure(record.error()).error());
    // The read can outlast a sign-out, so the generation is compared again before its answer is
    // trusted.
    if (ctx.auth.session_generation.load() != generation)
        return fail(document_failure("sessionChanged").error());
    // Parsing without exceptions gives a discarded value on bad JSON. That fails the object check
    // and is reported as a bad response.
    Json answer = Json::parse(record->body, nullptr, false);
    auto status = answer.is_object() ? answer.find("status") : answer.end();
    if (!answer.is_object() || status == answer.end() || !status->is_string())
        return fail(api_failure(ApiError::of(Kind::BadResponse)).error());
    if (*status != "COMPLETED") return fail(document_failure("notCompleted").error());
    return {};
}

std::optional<std::filesystem::path> ask_where(HostContext& ctx, const SaveTargetInfo& info,
                                               std::string proposed) {
    // With no dialog support the result is nullopt, which the caller reports as "cancelled".
    if (!ctx.platform.dialogs) return std::nullopt;
    const DocFormatInfo& format = doc_format_info(info.format);
    std::vector<std::string> patterns;
    for (std::string_view ext : format.extensions) patterns.push_back("*." + std::string(ext));
    return ctx.platform.dialogs->save(
        SaveDialogRequest{std::string(info.dialog_title),
                          std::move(proposed),
                          {FileFilter{std::string(format.filter_name), std::move(patterns)}}});
}

Json outcome(std::string_view word) {
    return Json{{"outcome", word}};
}

}  // namespace

// Refusals come in a fixed order: bad plan, payment proof, and another save already running. The
// busy flag is then held until every return path has finished.
CommandOutcome handle_file_save(const Json& args, HostContext& ctx) {
    auto plan = plan_save(args);
    if (!plan) return document_failure(plan.error());
    if (plan->target == SaveTarget::PaymentProof) return document_failure("storageNotSet");

    bool expected = false;
    // Only one save at a time: the flag changes from false to true for one caller, and later
    // callers get "busy".
    if (!ctx.files.save_busy.compare_exchange_strong(expected, true))
        return document_failure("busy");
    struct BusyEnd {
        std::atomic<bool>& flag;
        ~BusyEnd() { flag.store(false); }
    } busy_end{ctx.files.save_busy};
    // Read once. Every later check compares against this value, so a sign-out or account switch
    // during the dialog or the download stops the save.
    const std::uint64_t generation = ctx.auth.session_generation.load();
    const SaveTargetInfo& info = save_target_info(plan->target);
    auto session_moved = [&] { return ctx.auth.session_generation.load() != generation; };

    if (plan->target == SaveTarget::ShopDataExport) {
        // The export is large: ask where first, so a cancel costs no download.
        auto where = ask_where(ctx, info, std::string(info.default_name));
        if (!where) return outcome("cancelled");
        // Checked after the dialog as well, because the user may have spent a long time choosing
        // while the session changed.
        if (session_moved()) return document_failure("sessionChanged");
        auto doc = download(ctx, *plan, generation);
        if (!doc) return fail(std::move(doc).error());
        if (session_moved()) return document_failure("sessionChanged");
        auto written = write_document(*where, doc->bytes, info.format, doc->url);
        if (!written) return document_failure(written.error());
        return outcome("saved");
    }

    if (plan->target == SaveTarget::ServicePdf)
        if (auto done = require_completed(ctx, *plan, generation); !done)
            return fail(std::move(done).error());
    // Other targets download first so that the server's file name can be offered in the dialog.
    auto doc = download(ctx, *plan, generation);
    if (!doc) return fail(std::move(doc).error());
    auto where = ask_where(ctx, info, proposed_save_name(plan->target, doc->server_name));
    if (!where) return outcome("cancelled");
    if (session_moved()) return document_failure("sessionChanged");
    auto written = write_document(*where, doc->bytes, info.format, doc->url);
    if (!written) return document_failure(written.error());
    return outcome("saved");
}

}  // namespace velmora
