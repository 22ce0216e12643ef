/* PackageReaderTest.cpp: finding the payload from the trailer, in well-formed,
 * odd and malformed package files, and in files beyond 4 GiB. */
#include <gtest/gtest.h>

#include "PackageFixtures.h"
#include "PackageReader.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

using fixtures::TempDir;

namespace {

// One table row: the file's full bytes, the fault LocatePayload must report, and the payload's
// expected offset and size when that fault is PACKAGE_OK.
struct LocateCase {
    const char *name;
    std::string file;          /* the whole package file */
    PackageFault fault;
    long long offset;          /* expected when PACKAGE_OK */
    long long size;
};

/* Test names show the case's name rather than its bytes. */
void PrintTo(const LocateCase &c, std::ostream *os)
{
    *os << c.name;
}

// Builds the padding that pushes a trailer's leading newline to a chosen distance from the file's
// end.
std::string Blanks(size_t count)
{
    return std::string(count, ' ');
}

// The payload is "BZh9" plus 20000 noise bytes, so s is 20004 and the trailer's digits are
// "20004".
std::vector<LocateCase> LocateCases()
{
    const std::string image = fixtures::FakeImage(3000);
    const std::string payload = "BZh9" + fixtures::NoiseBytes(20000, 7);
    const long long e = static_cast<long long>(image.size()), s = static_cast<long long>(payload.size());
    const std::string digits = std::to_string(s);
    std::string lined = payload;
    // Writes a newline every 100 bytes, starting at byte 0. Only the last newline inside the
    // trailer window starts the trailer, so these earlier ones must not move the payload's start.
    for (size_t i = 0; i < lined.size(); i += 100)
        lined[i] = '\n';
    /* The last line (leading newline up to the end) exactly fills the window. */
    const std::string fullWindow = "\n" + Blanks(trailerWindowSize - 2 - digits.size()) + digits + "\n";

    // In "EightByteFile" ("ABCDE\n5\n"), the trailer is "\n5\n" and the payload is the 5 bytes at
    // offset 0. In "SizeLargerThanFile", a size of 6 does not fit in those same 5 bytes.
    return {
        {"EightByteFile", "ABCDE\n5\n", PACKAGE_OK, 0, 5},
        {"Standard", image + payload + "\n" + digits + "\n", PACKAGE_OK, e, s},
        {"NewlinesInsidePayload", image + lined + "\n" + digits + "\n", PACKAGE_OK, e, s},
        {"CarriageReturnBeforeFinalNewline", image + payload + "\n" + digits + "\r\n", PACKAGE_OK, e, s},
        {"BlanksAfterLeadingNewline", image + payload + "\n \t " + digits + "\n", PACKAGE_OK, e, s},
        {"LeadingZerosAreDecimal", "0123456789\n0010\n", PACKAGE_OK, 0, 10},
        /* The final byte is never read as a digit: "\n20004" without its
         * newline loses the 4, and the payload is the 2000 bytes before it. */
        {"MissingFinalNewline", image + payload + "\n" + digits, PACKAGE_OK,
         e + s - s / 10, s / 10},
        /* The second newline leads the trailer; the first ends the payload. */
        {"TwoNewlines", image + payload + "\n\n" + std::to_string(s + 1) + "\n", PACKAGE_OK, e, s + 1},
        {"TrailerFillsWholeWindow", image + payload + fullWindow, PACKAGE_OK, e, s},
        {"LeadingNewlineJustOutsideWindow", image + payload + "\n" + Blanks(1) + fullWindow.substr(1),
         PACKAGE_NO_TRAILER, 0, 0},
        {"EmptyFile", "", PACKAGE_NO_TRAILER, 0, 0},
        {"NoNewlineAtAll", "payload without any trailer", PACKAGE_NO_TRAILER, 0, 0},
        {"OnlyTheFinalNewline", "payload without any trailer\n", PACKAGE_NO_TRAILER, 0, 0},
        {"NoNumber", image + payload + "\nsize\n", PACKAGE_NO_SIZE, 0, 0},
        {"SignWithoutDigits", image + payload + "\n+\n", PACKAGE_NO_SIZE, 0, 0},
        {"NegativeSize", image + payload + "\n-20\n", PACKAGE_NEGATIVE_SIZE, 0, 0},
        {"SizeLargerThanFile", "ABCDE\n6\n", PACKAGE_SIZE_TOO_LARGE, 0, 0},
        {"SizeBeyond64Bits", image + payload + "\n99999999999999999999999\n", PACKAGE_SIZE_TOO_LARGE, 0, 0},
        {"EmptyPayload", image + "\n0\n", PACKAGE_EMPTY_PAYLOAD, 0, 0},
    };
}

class LocatePayloadTest : public testing::TestWithParam<LocateCase> {};

// Each case writes its bytes to a fresh file. A fault must come with no stream and a non-empty
// message. Success must come with the expected location and a stream already placed at the
// payload.
TEST_P(LocatePayloadTest, FindsPayloadOrNamesTheFault)
{
    const LocateCase &c = GetParam();
    TempDir dir("reader");
    std::string path = dir / "package";
    fixtures::WriteFile(path, c.file);

    PayloadLocation location;
    PackageFault fault = PACKAGE_OK;
    FILE *stream = LocatePayload(path.c_str(), &location, &fault);
    // ASSERT stops the case here, so a fault that does not match never reaches the stream checks
    // below.
    ASSERT_EQ(c.fault, fault);
    if (c.fault != PACKAGE_OK) {
        EXPECT_EQ(nullptr, stream);
        EXPECT_STRNE("", PackageFaultText(fault));
        return;
    }
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(c.offset, location.offset);
    EXPECT_EQ(c.size, location.size);
    // The caller reads straight from the returned stream, so it must already be positioned at the
    // payload's first byte.
    EXPECT_EQ(c.offset, ftello(stream));
    /* The stream reads the payload's bytes unchanged. */
    std::string read(size_t(c.size), '\0');
    // A short read here would mean the file ends before the claimed payload does.
    EXPECT_EQ(read.size(), fread(read.data(), 1, read.size(), stream));
    EXPECT_EQ(c.file.substr(size_t(c.offset), size_t(c.size)), read);
    fclose(stream);
}

// Each generated test takes its name from the case name, which must be a valid gtest name and
// unique in the table.
INSTANTIATE_TEST_SUITE_P(Trailers, LocatePayloadTest, testing::ValuesIn(LocateCases()),
                         [](const testing::TestParamInfo<LocateCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(LocatePayload, MissingFileIsUnreadable)
{
    PayloadLocation location;
    PackageFault fault = PACKAGE_OK;
    // A path that cannot be opened is reported as PACKAGE_UNREADABLE, not as a fault in the
    // trailer.
    EXPECT_EQ(nullptr, LocatePayload("/nonexistent/package", &location, &fault));
    EXPECT_EQ(PACKAGE_UNREADABLE, fault);
}

/* Sparse files: an image and a payload beyond 4 GiB cost no disk space. */
TEST(LocatePayload, FindsPayloadBeyondFourGibibytes)
{
    const long long fourGiB = 4LL << 30;
    struct Sparse {
        long long imageSize, payloadSize;
    } cases[] = {{fourGiB + 4097, 100}, {12, fourGiB + 8193}};
    for (const Sparse &c : cases) {
        TempDir dir("sparse");
        std::string path = dir / "package";
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        std::string trailer = fixtures::Trailer((unsigned long long)(c.payloadSize));
        // Writing past the end extends the file and leaves a hole that takes no disk space. The
        // signature lands exactly at the payload's offset.
        ASSERT_EQ(4, pwrite(fd, "BZh9", 4, c.imageSize));
        off_t end = c.imageSize + c.payloadSize;
        // Some file systems refuse files this large, so the case is skipped rather than failed.
        if (ftruncate(fd, end) != 0 ||
            pwrite(fd, trailer.data(), trailer.size(), end) != ssize_t(trailer.size())) {
            close(fd);
            GTEST_SKIP() << "the file system holds no sparse file of this size";
        }
        close(fd);

        PayloadLocation location;
        PackageFault fault = PACKAGE_OK;
        FILE *stream = LocatePayload(path.c_str(), &location, &fault);
        ASSERT_NE(nullptr, stream) << PackageFaultText(fault);
        EXPECT_EQ(c.imageSize, location.offset);
        EXPECT_EQ(c.payloadSize, location.size);
        char signature[4] = {};
        // Reading the signature confirms the stream was seeked beyond 4 GiB, not to an offset that
        // wrapped around.
        EXPECT_EQ(4u, fread(signature, 1, 4, stream));
        EXPECT_EQ(0, memcmp(signature, "BZh9", 4));
        fclose(stream);
    }
}

/* A package made by mkpackage from the sample product. */
TEST(LocatePayload, FindsPayloadOfMkpackageOutput)
{
    TempDir dir("made");
    std::string image = fixtures::FakeImage(5000);
    fixtures::WriteFile(dir / "image", image, 0755);
    fixtures::RunResult made =
        fixtures::MakePackage(dir / "image", fixtures::SampleProductPath(), dir / "package");
    ASSERT_EQ(0, made.status) << made.err;

    std::string package = fixtures::ReadFile(dir / "package");
    PayloadLocation location;
    PackageFault fault = PACKAGE_OK;
    FILE *stream = LocatePayload((dir / "package").c_str(), &location, &fault);
    ASSERT_NE(nullptr, stream) << PackageFaultText(fault);
    EXPECT_EQ(static_cast<long long>(image.size()), location.offset);
    // The trailer's length depends on how many digits the size has. The payload must be exactly
    // what remains after the image and a trailer of that length.
    EXPECT_EQ(package.size() - image.size() - fixtures::Trailer(location.size).size(),
              size_t(location.size));
    // The payload written by mkpackage starts right after the image, and its first bytes are
    // "BZh9".
    EXPECT_EQ(0, package.compare(size_t(location.offset), 4, "BZh9"));
    fclose(stream);
}

} // namespace
