// Memo files: .dbt (dBase III and IV) and .fpt (FoxPro, Visual FoxPro).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/dbf_format.h"
#include "store/system_file.h"

namespace store {

class MemoFile {
public:
    // Throws StoreError when the memo file's header is damaged.
    MemoFile(SystemFile file, MemoKind kind);

    // The stored bytes of the memo at `block` (no code-page conversion); block 0 is empty.
    // Throws StoreError when the block lies outside the file or is damaged.
    std::string read(std::uint32_t block) const;
    // Stores `stored` in fresh blocks at the end and returns the first block; the caller
    // holds the lock that serialises writers. Empty text needs no block and gives 0.
    std::uint32_t append(std::string_view stored);

private:
    std::string readFpt(std::uint64_t offset) const;
    std::string readDbt(std::uint64_t offset) const;
    std::uint32_t nextFreeBlock() const;

    SystemFile file_;
    MemoKind kind_;
    std::uint32_t blockSize_ = 512;
};

}  // namespace store
