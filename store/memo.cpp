/*
 * Reads and appends memo texts in a file of fixed-size blocks, in either the FPT or the DBT form.
 * The kind given at construction settles the block size, the byte order of the header and how a
 * text's end is found. A text is named by the number of its first block, which appending returns
 * and reading takes. Appending puts each text in new blocks and then moves the header's next-free
 * number past them; nothing here locks the file, so callers must keep other writers out meanwhile.
 */
#include "store/memo.h"

#include <algorithm>
#include <array>
#include <vector>

#include "store/file_texts.h"
#include "store/path_text.h"
#include "store/table.h"

namespace store {

namespace {

constexpr std::uint32_t kDbtBlockSize = 512;
constexpr std::uint32_t kFptHeaderSize = 512;
constexpr std::uint32_t kFptTextType = 1;
constexpr std::uint8_t kDbt4Marker[] = {0xFF, 0xFF, 0x08, 0x00};

// Each byte is widened before shifting, since a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
std::uint32_t readBe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

void writeBe32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

std::span<std::uint8_t> bytesOf(std::string& text) {
    return {reinterpret_cast<std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

MemoFile::MemoFile(SystemFile file, MemoKind kind) : file_(std::move(file)), kind_(kind) {
    if (kind_ == MemoKind::Fpt) {
        std::array<std::uint8_t, 8> head{};
        file_.readExactly(0, head);
        // Big-endian, so bytes 0x00 0x40 mean blocks of 64 bytes. Zero is refused because the size
        // is later used as a divisor.
        blockSize_ = std::uint32_t(head[6]) << 8 | head[7];
        if (blockSize_ == 0) throw StoreError(shownPath(file_.path()) + ": o tamanho de bloco é 0");
    } else {
        blockSize_ = kDbtBlockSize;
    }
}

std::string MemoFile::read(std::uint32_t block) const {
    // Block 0 stands for an empty memo, matching what append returns for an empty text.
    if (block == 0) return {};
    // Widened to 64 bits first: block 10,000,000 of 512 bytes lies at 5,120,000,000, beyond 32
    // bits.
    const std::uint64_t offset = std::uint64_t(block) * blockSize_;
    if (offset >= file_.size()) {
        throw StoreError(shownPath(file_.path()) + ": o bloco de memo " + std::to_string(block) +
                         " fica além do fim do arquivo");
    }
    return kind_ == MemoKind::Fpt ? readFpt(offset) : readDbt(offset);
}

std::string MemoFile::readFpt(std::uint64_t offset) const {
    std::array<std::uint8_t, 8> head{};
    file_.readExactly(offset, head);
    const std::uint32_t length = readBe32(head.data() + 4);
    // The stored length leaves out the 8 bytes before the text. Checking it before the string is
    // made keeps a damaged length from causing a huge allocation.
    if (offset + 8 + length > file_.size()) {
        throw StoreError(shownPath(file_.path()) + ": o memo na posição " + std::to_string(offset) +
                         " passa do fim do arquivo");
    }
    std::string text(length, '\0');
    file_.readExactly(offset + 8, bytesOf(text));
    return text;
}

std::string MemoFile::readDbt(std::uint64_t offset) const {
    std::array<std::uint8_t, 8> head{};
    const std::size_t got = file_.readAt(offset, head);
    // A short read is no error here: a dBase III text near the end of the file may have fewer than
    // 8 bytes left, and goes to the scan below.
    if (got == head.size() &&
        std::equal(std::begin(kDbt4Marker), std::end(kDbt4Marker), head.begin())) {
        // dBase IV: the length (including these 8 bytes) follows the marker.
        const std::uint32_t length = readLe32(head.data() + 4);
        // A length under 8 would wrap around in the subtraction below. A stored 13 means 5 bytes
        // of text.
        if (length < 8 || offset + length > file_.size()) {
            throw StoreError(shownPath(file_.path()) + ": memo danificado na posição " +
                             std::to_string(offset));
        }
        std::string text(length - 8, '\0');
        file_.readExactly(offset + 8, bytesOf(text));
        return text;
    }
    // dBase III: the text runs to the first end-of-file byte (or the end of the file).
    std::string text;
    std::vector<std::uint8_t> chunk(kDbtBlockSize);
    for (std::uint64_t at = offset;; at += chunk.size()) {
        const std::size_t n = file_.readAt(at, chunk);
        // Searches just the n bytes read now, as the rest of the chunk may be left over from the
        // previous round.
        const auto end = std::find(chunk.begin(), chunk.begin() + n, kEndOfFile);
        text.append(chunk.begin(), end);
        if (end != chunk.begin() + n || n < chunk.size()) break;
    }
    return text;
}

std::uint32_t MemoFile::nextFreeBlock() const {
    std::array<std::uint8_t, 4> head{};
    file_.readExactly(0, head);
    std::uint32_t next = kind_ == MemoKind::Fpt ? readBe32(head.data()) : readLe32(head.data());
    // Never hand out a block inside the header or before the real end of the file.
    const std::uint64_t headerBlocks = (kFptHeaderSize + blockSize_ - 1) / blockSize_;
    const std::uint64_t endBlocks = (file_.size() + blockSize_ - 1) / blockSize_;
    // The largest candidate wins. With 64-byte FPT blocks the header takes 8; if it names block 10
    // but the file has 1000 bytes, the answer is 16, the first block past the end.
    const std::uint64_t first =
        std::max<std::uint64_t>({next, kind_ == MemoKind::Fpt ? headerBlocks : 1, endBlocks});
    // The limit leaves room for append to add its block count in 32 bits.
    if (first > UINT32_MAX / 2) throw StoreError(fileFull(shownPath(file_.path())));
    return static_cast<std::uint32_t>(first);
}

std::uint32_t MemoFile::append(std::string_view stored) {
    if (stored.empty()) return 0;
    const std::uint32_t block = nextFreeBlock();
    std::vector<std::uint8_t> bytes;
    if (kind_ == MemoKind::Fpt) {
        bytes.resize(8);
        writeBe32(bytes.data(), kFptTextType);
        writeBe32(bytes.data() + 4, static_cast<std::uint32_t>(stored.size()));
        bytes.insert(bytes.end(), stored.begin(), stored.end());
    } else {
        bytes.assign(stored.begin(), stored.end());
        bytes.push_back(kEndOfFile);
        bytes.push_back(kEndOfFile);
    }
    // Rounds up to whole blocks: a DBT text of 600 bytes plus two end bytes is 602, so it takes 2
    // blocks, zero-filled to 1024 bytes.
    const std::uint32_t blocks =
        static_cast<std::uint32_t>((bytes.size() + blockSize_ - 1) / blockSize_);
    bytes.resize(std::size_t(blocks) * blockSize_, 0);
    file_.writeAt(std::uint64_t(block) * blockSize_, bytes);

    std::array<std::uint8_t, 4> next{};
    if (kind_ == MemoKind::Fpt) {
        writeBe32(next.data(), block + blocks);
    } else {
        writeLe32(next.data(), block + blocks);
    }
    // Written after the text, so the header does not count blocks that were never stored. If this
    // write fails, nextFreeBlock still passes over the new text because it also goes by the file's
    // size.
    file_.writeAt(0, next);
    return block;
}

}  // namespace store
