/*
 * Feeds hand-built bodies to MultipartForm and checks what comes out: the parts with their names,
 * types and exact bytes, or an ApiError with status 400 for malformed input. The boundary is first
 * taken from the content type and then used to split the body, so both steps are tested, together
 * and apart. Values with a filename are looked up as files and the others as fields. The bodies
 * are written out line by line because CRLF placement decides where a value ends.
 */
#include "backend/MultipartForm.h"
#include "backend/ApiError.h"

#include <gtest/gtest.h>

using backend::MultipartForm;

namespace {

// Full of punctuation that a boundary may contain, dashes included, so the parser cannot assume
// plain letters and digits. It must stay above the type string, which is built from it.
const std::string boundary = "dart-http-boundary-+_-.abcXYZ0123456789";
const std::string type = "multipart/form-data; boundary=" + boundary;

// Ends each line with CRLF. An empty string therefore becomes the blank line that closes a part's
// headers, and the CRLF after a value belongs to the next delimiter, not to the value.
std::string join(std::initializer_list<std::string> lines) {
    std::string out;
    for (const auto& line : lines)
        out += line + "\r\n";
    return out;
}

} // namespace

TEST(MultipartForm, ReadsTheClientsLayout) {
    // The second part has two empty lines: one ends its headers, the other is its empty value. The
    // file's bytes start with CRLF and dashes like a delimiter and contain a zero byte, so they
    // are built with the explicit length 26.
    const auto body = join({
        "--" + boundary,
        "content-disposition: form-data; name=\"personId\"",
        "",
        "7",
        "--" + boundary,
        "content-disposition: form-data; name=\"text\"",
        "content-type: text/plain; charset=utf-8",
        "content-transfer-encoding: binary",
        "",
        "",
        "--" + boundary,
        "content-type: application/octet-stream",
        "content-disposition: form-data; name=\"media\"; filename=\"a %22b%22%0D%0Ac\\d é.png\"",
        "",
        std::string("\r\n--not-the-boundary\0bytes", 26),
        "--" + boundary + "--",
    });
    const auto form = MultipartForm::parse(type, body);
    ASSERT_EQ(form.parts().size(), 3u);
    ASSERT_NE(form.field("personId"), nullptr);
    EXPECT_EQ(form.field("personId")->data, "7");
    // An empty field must still be found; a null pointer means that the field was not sent at all.
    ASSERT_NE(form.field("text"), nullptr);
    EXPECT_EQ(form.field("text")->data, "");
    EXPECT_EQ(form.field("text")->contentType, "text/plain; charset=utf-8");
    // The part has a filename, so it is listed by files() and is no field, even under its own
    // name.
    EXPECT_EQ(form.field("media"), nullptr);
    const auto files = form.files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]->name, "media");
    // %22 and %0D%0A are decoded, while the backslash before d stays as it is and is not taken for
    // an escape.
    EXPECT_EQ(files[0]->filename, "a \"b\"\r\nc\\d é.png");
    EXPECT_EQ(files[0]->contentType, "application/octet-stream");
    EXPECT_EQ(files[0]->data, std::string_view("\r\n--not-the-boundary\0bytes", 26));
}

TEST(MultipartForm, ToleratesPreambleEpilogueAndHeaderCase) {
    // Text before the first delimiter and after the closing one is skipped. The name is also given
    // without quotes here.
    const auto body = "preamble\r\n" +
                      join({
                          "--" + boundary,
                          "Content-Disposition: Form-Data; Name=kind",
                          "",
                          "voice",
                          "--" + boundary + "--",
                      }) +
                      "epilogue";
    // The boundary is quoted, capitalised and comes after another parameter, so it must be found
    // by name and not by position.
    const auto form =
        MultipartForm::parse("Multipart/Form-Data; charset=x; Boundary=\"" + boundary + "\"", body);
    ASSERT_NE(form.field("kind"), nullptr);
    EXPECT_EQ(form.field("kind")->data, "voice");
}

TEST(MultipartForm, RefusesMalformedBodies) {
    // The headers bring their own CRLFs; the one added after them makes the blank line before the
    // value.
    const auto part = [](const std::string& headers, const std::string& value) {
        return "--" + boundary + "\r\n" + headers + "\r\n" + value + "\r\n";
    };
    const auto end = "--" + boundary + "--\r\n";
    // Each body has one defect, and most are closed properly with the end delimiter so that only
    // that defect can be the reason for the refusal.
    const std::pair<std::string, std::string> cases[] = {
        {"no boundary at all", "hello"},
        {"unterminated", part("content-disposition: form-data; name=\"a\"\r\n", "x")},
        {"no disposition", part("content-type: text/plain\r\n", "x") + end},
        {"not form-data", part("content-disposition: attachment; name=\"a\"\r\n", "x") + end},
        {"no name", part("content-disposition: form-data; filename=\"a\"\r\n", "x") + end},
        {"unclosed quote", part("content-disposition: form-data; name=\"a\r\n", "x") + end},
        {"header without colon", part("content-disposition: form-data; name=\"a\"\r\nbogus\r\n", "x") + end},
        {"base64",
         part("content-disposition: form-data; name=\"a\"\r\ncontent-transfer-encoding: base64\r\n", "eA==") +
             end},
        {"headers never end", "--" + boundary + "\r\ncontent-disposition: form-data; name=\"a\"\r\n"},
        {"garbage after boundary", "--" + boundary + "xyz\r\n" + end},
    };
    for (const auto& [what, body] : cases) {
        SCOPED_TRACE(what);
        try {
            MultipartForm::parse(type, body);
            // Reached only when parse() did not throw. Any exception other than ApiError leaves
            // the test and fails it too.
            ADD_FAILURE() << "accepted";
        } catch (const backend::ApiError& error) {
            EXPECT_EQ(error.status(), 400);
        }
    }
}

TEST(MultipartForm, BoundaryComesOnlyFromAMultipartFormType) {
    EXPECT_EQ(MultipartForm::boundaryOf("multipart/form-data; boundary=abc"), "abc");
    EXPECT_EQ(MultipartForm::boundaryOf("multipart/form-data ; boundary=\"a b\""), "a b");
    // Covers a missing, empty or unclosed boundary, stray semicolons after it, and other content
    // types that carry a perfectly good one.
    for (const char* bad :
         {"multipart/form-data", "multipart/mixed; boundary=abc", "text/plain; boundary=abc",
          "multipart/form-data; boundary=", "multipart/form-data; boundary=\"\"",
          "multipart/form-data; boundary=\"abc", "multipart/form-data; boundary=a;;"}) {
        EXPECT_FALSE(MultipartForm::boundaryOf(bad).has_value()) << bad;
    }
    // The longest boundary taken has 70 characters; 71 is refused.
    EXPECT_FALSE(
        MultipartForm::boundaryOf("multipart/form-data; boundary=" + std::string(71, 'a')).has_value());
    EXPECT_TRUE(
        MultipartForm::boundaryOf("multipart/form-data; boundary=" + std::string(70, 'a')).has_value());
}

TEST(MultipartForm, DecodesOnlyTheTwoNameEscapes) {
    EXPECT_EQ(MultipartForm::decodeName("a%0D%0Ab%22c%22"), "a\r\nb\"c\"");
    // Only %22 and the pair %0D%0A are decoded. A lone %0A, %25 and %41 stay as typed, so a name
    // that really contains "50%25" is not changed.
    EXPECT_EQ(MultipartForm::decodeName("50%25 %0A %41"), "50%25 %0A %41");
}
