#pragma once
// The resources of a Portable Executable file, read from its bytes.
//
// A language file is a resource-only module in the Windows executable
// format. Nothing of it runs here: this reader walks the resource directory
// (type, name and language levels) over the file's bytes and hands out the
// bytes of a resource by type number and name. Names are UTF-16 and compare
// without regard to case; any language level is accepted (the first one
// that is whole is taken).
//
// The file is outside input: every offset, count and length in it is
// checked against the file and against the section that holds it. An entry
// that points outside is skipped, never read; a file whose headers do not
// hold together has no resources at all.
//
// Entries may share what they point at, so a small file can name one piece
// of itself many times. The reader therefore holds to what a real file can
// hold: at most kMaxSections sections, kMaxEntriesVisited directory entries
// and names of at most kMaxResourceNameUnits code units (a longer one is
// skipped, never read), and all it copies out of the file (the names it
// keeps and compares, with their bookkeeping) fits in ReadBudget of the
// file's size; a file that needs more is refused as a whole.
//
// Threads: immutable after Parse; any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zt {

inline constexpr uint32_t kResourceRcData = 10;

// The most sections an image may have (the system's own loader refuses more).
inline constexpr size_t kMaxSections = 96;
// Directory entries looked at, at all levels together, whatever the counts
// in the file say.
inline constexpr size_t kMaxEntriesVisited = 1 << 16;
// The longest resource name read: ours are numbers and class names.
inline constexpr size_t kMaxResourceNameUnits = 256;
// What reading `bytes` bytes of the language file may copy out of them in
// all: a few times their size. A reader that copies per entry what entries
// share would otherwise grow with entries × shared bytes.
inline constexpr uint64_t ReadBudget(uint64_t bytes) {
    return 4 * bytes + (64 << 10);
}
// What keeping or comparing one name costs against the budget besides its
// units: the map's node and the entry.
inline constexpr uint64_t kNameCost = 64;

// The signed little-endian 32-bit value at `offset` of a resource, or
// nullopt when it does not lie wholly inside.
inline std::optional<int32_t> ReadI32(std::span<const uint8_t> bytes, uint64_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4) return std::nullopt;
    return int32_t(uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 |
                   uint32_t(bytes[offset + 2]) << 16 | uint32_t(bytes[offset + 3]) << 24);
}

class PeResources {
public:
    // The resources of the image in `bytes` (not copied: the bytes must
    // outlive the result); nullopt when it is not a PE file or has no
    // resource directory.
    static std::optional<PeResources> Parse(std::span<const uint8_t> bytes);

    // The bytes of the resource of `type` with the string name `name`,
    // compared case-insensitively; nullopt when there is none.
    std::optional<std::span<const uint8_t>> Find(uint32_t type, const std::u16string& name) const;

    // The string names of the resources of `type`, as stored.
    std::vector<std::u16string> Names(uint32_t type) const;

private:
    struct Entry {
        std::span<const uint8_t> name;  // UTF-16LE as stored, in the file
        std::span<const uint8_t> bytes;
    };
    // Type number -> upper-cased name -> resource.
    std::map<uint32_t, std::map<std::u16string, Entry>> byType_;
};

}  // namespace zt
