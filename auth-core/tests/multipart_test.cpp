/*
 * Tests the multipart form-data encoder. build_multipart writes the whole body for a given
 * boundary, fields and files, and multipart_size predicts its length without building it.
 * MultipartBody hands out the same bytes in pieces by offset, so a send can be restarted.
 * may_hold_boundary and choose_boundary keep drawing boundaries until the chosen one occurs in no
 * field value, file name or file content.
 */
#include "multipart.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

using namespace std::string_literals;

TEST(Multipart, UploadBodyByteForByte) {
    // The s suffix keeps the embedded NUL; a plain literal would stop the string there. The NUL,
    // the CRLF and the "--x" must all pass through untouched.
    std::string bytes = "\xFF\xD8\xFF\0\r\n--x"s;
    MultipartField fields[] = {
        {"kind", "BEFORE_SERVICE"}, {"vehiclePublicId", "arac-1"}, {"clientRequestId", "dsf-0123"}};
    MultipartFile files[] = {{"file", "on (1).jpg", "image/jpeg", bytes}};
    std::string body = build_multipart("B", fields, files);
    EXPECT_EQ(body,
              "--B\r\nContent-Disposition: form-data; name=\"kind\"\r\n\r\nBEFORE_SERVICE\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"vehiclePublicId\"\r\n\r\narac-1\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"clientRequestId\"\r\n\r\ndsf-0123\r\n"
              "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"on (1).jpg\"\r\n"
              "Content-Type: image/jpeg\r\n\r\n" +
                  bytes + "\r\n--B--\r\n");
    EXPECT_EQ(body.capacity(), body.size());  // sized exactly, never grown
}

// Parts follow the arrays' order, fields first and then files. An empty file still gets its
// headers, a blank line and the closing CRLF.
TEST(Multipart, ImportBodyWithSeveralFilesAndNoOptionalFields) {
    MultipartField fields[] = {{"clientRequestId", "imp-1"}};
    MultipartFile files[] = {{"files", "a.csv", "text/csv", "x;y"},
                             {"files", "b.pdf", "application/pdf", ""}};
    EXPECT_EQ(build_multipart("Q", fields, files),
              "--Q\r\nContent-Disposition: form-data; name=\"clientRequestId\"\r\n\r\nimp-1\r\n"
              "--Q\r\nContent-Disposition: form-data; name=\"files\"; filename=\"a.csv\"\r\n"
              "Content-Type: text/csv\r\n\r\nx;y\r\n"
              "--Q\r\nContent-Disposition: form-data; name=\"files\"; filename=\"b.pdf\"\r\n"
              "Content-Type: application/pdf\r\n\r\n\r\n"
              "--Q--\r\n");
}

TEST(Multipart, StreamedBodyMatchesTheWholeBodyWhateverTheStepAndRestart) {
    std::string bytes(200'000, 'x');
    // Every 977th byte becomes i % 251, so values including 0 are spread through an otherwise
    // uniform file.
    for (std::size_t i = 0; i < bytes.size(); i += 977) bytes[i] = static_cast<char>(i % 251);
    MultipartField fields[] = {{"clientRequestId", "imp-1"}, {"customerNote", ""}};
    MultipartFile files[] = {{"files", "a.csv", "text/csv", bytes},
                             {"files", "empty.csv", "text/csv", ""},
                             {"files", "b.csv", "text/csv", "y"}};
    const std::string whole = build_multipart("Q", fields, files);
    ASSERT_EQ(whole.size(), multipart_size("Q", fields, files));
    // The steps run from 1 byte up to 1048576 bytes, which is larger than the whole body.
    for (std::size_t step : {1u, 7u, 4096u, 65536u, 1u << 20}) {
        MultipartBody body("Q", fields, files);
        // A resend reads from the start again, after part or all of the body was built.
        for (std::size_t stop : {whole.size() / 3, whole.size()}) {
            // sent is reset for each stop, so the second pass reads again from offset 0 after a
            // third of the body was already served.
            std::string sent;
            while (sent.size() < stop) {
                std::string_view piece = body.bytes_from(sent.size(), step);
                ASSERT_FALSE(piece.empty());
                ASSERT_LE(piece.size(), step);
                sent.append(piece);
            }
            EXPECT_EQ(sent, whole.substr(0, sent.size())) << step;
        }
        // Asking at exactly the body's size returns an empty view, which marks the end.
        EXPECT_TRUE(body.bytes_from(whole.size(), step).empty());
    }
}

TEST(Multipart, BoundaryPrefixIsFoundWhereverItLies) {
    const std::string prefix = "VelmoraDesktop";
    // The prefix is 14 bytes long, so the lengths cluster just around one and two prefix lengths,
    // plus some larger ones.
    for (std::size_t length : {13u, 14u, 15u, 29u, 30u, 31u, 47u, 100u, 1000u}) {
        for (std::size_t at = 0; at + prefix.size() <= length; ++at) {
            std::string bytes(length, 'V');  // the first byte everywhere, the rest nowhere
            bytes.replace(at, prefix.size(), prefix);
            EXPECT_TRUE(may_hold_boundary(bytes)) << length << " at " << at;
            // With only a middle byte changed, a check that compared only the ends would still
            // report a match.
            bytes[at + 6] = 'X';  // first and last bytes still match
            EXPECT_FALSE(may_hold_boundary(bytes)) << length << " at " << at;
        }
        EXPECT_FALSE(may_hold_boundary(std::string(length, 'p')));
    }
    // The prefix minus its last byte must not count as a hit.
    EXPECT_FALSE(may_hold_boundary("VelmoraDeskto"));
}

TEST(Multipart, BoundaryIsRedrawnWhileItOccursAnywhere) {
    std::vector<std::string> draws = {std::string(32, '1'), std::string(32, '2'),
                                      std::string(32, '3'), std::string(32, '4')};
    std::size_t next = 0;
    // The size argument is ignored, and the draws cycle through the vector.
    RandomHex scripted = [&](std::size_t) { return draws[next++ % draws.size()]; };
    std::string bytes = "....VelmoraDesktop" + draws[0] + "....";
    std::string name = "VelmoraDesktop" + draws[1] + ".pdf";
    std::string note = "VelmoraDesktop" + draws[2];
    MultipartField fields[] = {{"note", note}};
    MultipartFile files[] = {{"file", name, "application/pdf", bytes}};
    // Each of the first three draws, joined to the prefix, occurs in the file bytes, the file name
    // or the note, so only the fourth candidate is free.
    auto b = choose_boundary(fields, files, scripted);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(*b, "VelmoraDesktop" + draws[3]);
    // Four draws for four candidates shows one draw per attempt.
    EXPECT_EQ(next, 4u);

    // The single draw always collides, so choose_boundary gives up and returns nothing after eight
    // draws.
    draws = {draws[0]};
    next = 0;
    EXPECT_FALSE(choose_boundary(fields, files, scripted).has_value());
    EXPECT_EQ(next, 8u);
}

TEST(Multipart, FreshBoundariesHaveTheirForm) {
    // With no fields and no files nothing can collide, so the first draw of the real random_hex is
    // used.
    auto b = choose_boundary({}, {}, random_hex);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->substr(0, 14), "VelmoraDesktop");
    EXPECT_TRUE(is_token(b->substr(14)));
    EXPECT_EQ(multipart_content_type(*b), "multipart/form-data; boundary=" + *b);
}

}  // namespace
}  // namespace velmora
