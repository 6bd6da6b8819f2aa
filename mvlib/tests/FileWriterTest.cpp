/*
 * Checks, down to single bytes and file sizes, how FileWriter buffers, patches and flushes, and
 * how ChunkWriter puts RIFF-style chunks on top of it. A chunk is a 4-byte id, a 32-bit
 * little-endian size and a body. The size is known only when the ChunkWriter ends, so its scope
 * marks the chunk's extent and it has to end before the writer below it. FileWriter's own end
 * flushes the rest, which is why most tests close a scope before they read the file back.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <random>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "mvlib/ByteReader.h"
#include "mvlib/FileWriter.h"
#include "mvlib/Text.h"
#include "tests/support/Fixtures.h"

namespace {

namespace fs = std::filesystem;
using MvLib::IO::ChunkWriter;
using MvLib::IO::FileWriter;

std::u16string w(const fs::path& p) {
    return MvLib::fromUtf8(p.string());
}
std::string bytesOf(const fs::path& p) {
    auto v = MvTest::readFile(p);
    return std::string(v.begin(), v.end());
}

TEST(ChunkWriter, ByteExactChunks) {
    MvTest::TempDir dir;
    {
        FileWriter fw(MvLib::FS::FileInfo(w(dir / "one")));
        // Declared after fw and therefore destroyed first: the chunk fills in its size and padding
        // while the writer still exists, and then the writer flushes.
        ChunkWriter c(fw, "data");
        fw.write("abc", 3);
    }
    // 4 + 4 + 3 bytes and one zero to reach an even length make 12. The size field says 3, as the
    // padding is not counted.
    EXPECT_EQ(bytesOf(dir / "one"), std::string("data\x03\0\0\0abc\0", 12));
    {
        FileWriter fw(MvLib::FS::FileInfo(w(dir / "nested")));
        ChunkWriter outer(fw, "RIFF");
        {
            ChunkWriter inner(fw, "innr");
            fw.write("12345", 5);
        }
    }
    // The inner chunk takes 8 + 5 + 1 = 14 bytes, the 0x0e in the outer size: an inner chunk's
    // padding does count for the outer one. The literal is split before "12345" because the digits
    // would otherwise be read as part of the last octal escape.
    EXPECT_EQ(bytesOf(dir / "nested"), std::string("RIFF\x0e\0\0\0innr\x05\0\0\0"
                                                   "12345\0",
                                                   22));
}

// The C stream form writes the same bytes, nested too; an unseekable stream
// is a write failure.
TEST(ChunkWriter, OverACStreamTheSameBytes) {
    MvTest::TempDir dir;
    std::FILE* f = std::fopen((dir / "stdio").c_str(), "w+b");
    ASSERT_TRUE(f);
    {
        MvLib::IO::StdioChunkWriter outer(f, "RIFF");
        {
            MvLib::IO::StdioChunkWriter inner(f, "innr");
            std::fwrite("12345", 1, 5, f);
        }
        // A sibling of "innr", which had to end first. It ends before outer does, so the outer
        // size covers both: 14 + 12 = 26, or 0x1a.
        MvLib::IO::StdioChunkWriter data(f, "data");
        std::fwrite("abc", 1, 3, f);
    }
    std::fclose(f);
    EXPECT_EQ(bytesOf(dir / "stdio"), std::string("RIFF\x1a\0\0\0innr\x05\0\0\0"
                                                  "12345\0data\x03\0\0\0abc\0",
                                                  34));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::FILE* pipe = ::fdopen(fds[1], "wb");
    // The exception already comes from the constructor, before any body is written. fclose() then
    // closes the write end of the pipe, so only the read end is closed by hand.
    EXPECT_THROW(MvLib::IO::StdioChunkWriter(pipe, "data"), MvLib::IO::WriteError);
    std::fclose(pipe);
    ::close(fds[0]);
}

TEST(ChunkWriter, PythonsChunkModuleWalksWhatWeWrite) {
    MvTest::TempDir dir;
    // A fixed seed gives the same sizes and bytes on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    std::string expected;
    {
        FileWriter fw(MvLib::FS::FileInfo(w(dir / "ids.riff")));
        for (int i = 0; i < 40; ++i) {
            // Sizes around the buffer's: some size fields are patched in the
            // buffer, others through seek and write.
            const std::size_t n = i % 3 == 0 ? rng() % 5000 : rng() % 40;
            std::string body(n, '\0');
            for (char& c : body) c = static_cast<char>(rng());
            // Room for "c000" to "c039" and the closing zero.
            char id[5];
            MvLib::formatTo(id, "c%03d", i);
            ChunkWriter c(fw, id);
            fw.write(body.data(), body.size());
            expected += std::string(id) + " " + std::to_string(n) + "\n";
        }
    }
    // skip() jumps over the body and, for odd sizes, the padding byte, so a wrong size or a
    // missing pad would derail every chunk after it. Warnings are silenced because newer Python
    // versions mark the module as deprecated.
    auto r = MvTest::python(
        "import chunk,sys,warnings\n"
        "warnings.simplefilter('ignore')\n"
        "f=open(sys.argv[1],'rb')\n"
        "while True:\n"
        "    try: c=chunk.Chunk(f,bigendian=False)\n"
        "    except EOFError: break\n"
        "    print(c.getname().decode(), c.getsize()); c.skip()\n",
        {(dir / "ids.riff").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);

    // And our own reader agrees.
    const std::string img = bytesOf(dir / "ids.riff");
    MvLib::IO::ByteReader br(img.data(), img.size());
    std::string ours;
    while (!br.atEnd()) {
        // Nothing else in the loop moves br, so the chunk object itself has to take the reader
        // past its body and padding, or the loop would not end.
        MvLib::IO::RiffChunk c(br);
        // The id and the size take 4 bytes each, so the id begins 8 bytes before the body.
        ours += std::string(reinterpret_cast<const char*>(c.bodyStart()) - 8, 4) + " " +
                std::to_string(c.size()) + "\n";
    }
    EXPECT_EQ(ours, expected);
}

TEST(FileWriter, BufferingAndPatching) {
    MvTest::TempDir dir;
    const fs::path p = dir / "buf";
    FileWriter fw(MvLib::FS::FileInfo(w(p)));
    const std::string big(3000, 'B');
    fw.write(big.data(), big.size());  // larger than the buffer: straight to the file
    EXPECT_EQ(fs::file_size(p), 3000u);
    EXPECT_EQ(fw.buffered(), 0u);
    const std::string a(2000, 'a'), b(100, 'b');
    // Fits the buffer, so the file stays at 3000 bytes. The next 100 no longer fit beside it,
    // which sends these 2000 out: 3000 + 2000 = 5000 in the file, 100 waiting, and tell() counts
    // both.
    fw.write(a.data(), a.size());
    EXPECT_EQ(fs::file_size(p), 3000u);
    fw.write(b.data(), b.size());  // no room: the 2000 go first
    EXPECT_EQ(fs::file_size(p), 5000u);
    EXPECT_EQ(fw.buffered(), 100u);
    EXPECT_EQ(fw.tell(), 5100u);
    // The buffer begins at file position 5000, so 5004 is its fifth byte and 10 lies far before
    // it. Values are stored low byte first, so 0x44434241 reads "ABCD" in the file.
    fw.patch32(5004, 0x44434241);  // inside the buffer
    fw.patch32(10, 0x34333231);    // already in the file
    fw.patch32(5000, 0x5A5A5A5A);  // the buffer's very first byte: through seek
    // Patching must return to the end, or the next write would land in the middle of the file.
    EXPECT_EQ(fw.tell(), 5100u);
    fw.writeU16(0x0201);
    // fw is still alive here, so without this its last 102 bytes would not be in the file yet.
    fw.flush();
    const std::string s = bytesOf(p);
    ASSERT_EQ(s.size(), 5102u);
    EXPECT_EQ(s.substr(10, 4), "1234");
    EXPECT_EQ(s.substr(5000, 8), "ZZZZABCD");
    EXPECT_EQ(s.substr(5100), "\x01\x02");

    // A chunk whose size field starts the buffer after a flush.
    {
        FileWriter fw2(MvLib::FS::FileInfo(w(dir / "edge")));
        fw2.writeId("RIFF");
        fw2.flush();
        {
            ChunkWriter c(fw2, "data");
            // Sends the id and the size field to the file while the chunk is still open. Only "xy"
            // is in the buffer when it ends, so the size at position 8 has to be corrected in the
            // file. The body is even and gets no padding.
            fw2.flush();
            fw2.write("xy", 2);
        }
    }
    EXPECT_EQ(bytesOf(dir / "edge"), std::string("RIFFdata\x02\0\0\0xy", 14));

    // An existing file is not truncated by opening.
    MvTest::writeFile(dir / "keep", std::string("0123456789"));
    {
        FileWriter fw3(MvLib::FS::FileInfo(w(dir / "keep")));
        fw3.write("ab", 2);
    }
    EXPECT_EQ(bytesOf(dir / "keep"), "ab23456789");
}

TEST(FileWriter, AValueThatFillsTheBufferStaysAndOneByteMoreFlushesFirst) {
    MvTest::TempDir dir;
    const fs::path p = dir / "edge";
    FileWriter fw(MvLib::FS::FileInfo(w(p)));
    const std::string head(FileWriter::kBufferSize - 4, 'h');
    fw.write(head.data(), head.size());
    fw.writeU32(0x64636261);  // exactly 4 free
    EXPECT_EQ(fw.buffered(), FileWriter::kBufferSize);
    EXPECT_EQ(fs::file_size(p), 0u);
    fw.flush();
    // One byte more than head holds: the terminating zero that std::string keeps behind its text,
    // which may be read.
    fw.write(head.data(), head.size() + 1);  // 3 free
    fw.writeU32(0x68676665);
    EXPECT_EQ(fw.buffered(), 4u);
    // With N for the buffer size, the first round left N bytes in the file and the flush before
    // the value added N - 3. The value itself is not split but waits whole in the buffer.
    EXPECT_EQ(fs::file_size(p), 2 * FileWriter::kBufferSize - 3);
    // A block longer than the buffer after a partial fill: the fill goes
    // first, then the block straight to the file.
    const std::string big(FileWriter::kBufferSize + 1, 'B');
    fw.write(big.data(), big.size());
    EXPECT_EQ(fw.buffered(), 0u);
    // 2N - 3 so far, then the 4 waiting bytes, then the block of N + 1, which makes 3N + 2.
    // Sending the block before the fill would give the same size, so the texts below check the
    // order.
    EXPECT_EQ(fs::file_size(p), 3 * FileWriter::kBufferSize + 2);
    const std::string s = bytesOf(p);
    EXPECT_EQ(s.substr(FileWriter::kBufferSize - 4, 4), "abcd");
    EXPECT_EQ(s.substr(2 * FileWriter::kBufferSize - 3, 4), "efgh");
    EXPECT_EQ(s.back(), 'B');
}

TEST(FileWriter, FailuresHaveTheirTexts) {
    MvTest::TempDir dir;
    try {
        FileWriter fw(MvLib::FS::FileInfo(w(dir.path())));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file: " + dir.path().string() + ": Is a directory");
    }
    // /dev/full refuses every write.
    int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    bool thrown = false;
    try {
        FileWriter fw{MvLib::FS::FileHandle(fd)};
        {
            ChunkWriter c(fw, "data");
            const std::string big(5000, 'x');
            // Too long for the buffer, so the write fails at once and not at a later flush. The
            // chunk is then destroyed while the exception is under way, and a second one leaving
            // its destructor would call std::terminate().
            fw.write(big.data(), big.size());  // fails inside; the chunk end must not end the program
        }
    } catch (const std::exception& e) {
        thrown = true;
        EXPECT_STREQ(e.what(), "Could not write to file: No space left on device");
    }
    EXPECT_TRUE(thrown);
    // The destructor reports a failed last flush.
    thrown = false;
    try {
        FileWriter fw{MvLib::FS::FileHandle(::open("/dev/full", O_WRONLY))};
        // Three bytes only go into the buffer, so this call succeeds. The error appears when fw is
        // destroyed at the end of the try block, which means its destructor has to be allowed to
        // throw.
        fw.write("abc", 3);
    } catch (const std::exception& e) {
        thrown = true;
        EXPECT_STREQ(e.what(), "Could not write to file: No space left on device");
    }
    EXPECT_TRUE(thrown);
    try {
        FileWriter fw{MvLib::FS::FileHandle(::open("/dev/null", O_WRONLY))};
        int pipefd[2];
        ASSERT_EQ(::pipe(pipefd), 0);
        FileWriter pw{MvLib::FS::FileHandle(pipefd[1])};
        ::close(pipefd[0]);
        // A pipe has no position to move to. Nothing was written to pw, so its end has nothing to
        // flush into a pipe that has lost its reader.
        pw.seek(10);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Could not seek");
    }
}

}  // namespace
