#pragma once
// Crafted language files: the shapes a hostile file in the program's folder
// can take to make a reader that copies per entry grow far beyond the file,
// and the peak memory a piece of work costs.
//
//   SharedRecordClass       a window-class resource whose table entries all
//                           point at one record with a large text;
//   ModuleWithCraftedNames  real resources plus many directory entries whose
//                           names overlap in one run of code units, so that
//                           each names a different long string while the file
//                           holds each unit once.

#include <malloc.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lang/LcfTestSupport.h"

namespace zt::test {

// A window-class resource (lang/Translate.h) of `entries` table entries,
// all pointing at one record: `path` and, for each of `languages`, the same
// text of `textBytes` bytes ("AAA…").
inline std::string SharedRecordClass(uint32_t entries, uint32_t textBytes, uint32_t languages,
                                     const std::string& path) {
    std::string out = Le32({0, entries});
    const int64_t record = 8 * int64_t(entries);  // from the table's start
    for (uint32_t e = 0; e < entries; ++e) out += Le32({record, 0});
    const int64_t pathAt = 8 + 8 * int64_t(languages), textAt = pathAt + int64_t(path.size());
    out += Le32({pathAt, int64_t(path.size())});
    for (uint32_t l = 0; l < languages; ++l) out += Le32({textAt, textBytes});
    out += path;
    for (uint32_t i = 0; i < textBytes; ++i) out += i % 2 ? '\0' : 'A';
    return out;
}

namespace hostile_detail {

inline void Put16(std::string& out, uint16_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
}
inline void Set32(std::string& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = char((v >> (8 * i)) & 0xFF);
}
inline void Directory(std::string& out, uint16_t named, uint16_t ids) {
    out.append(12, '\0');
    Put16(out, named);
    Put16(out, ids);
}

constexpr uint32_t kSectionRva = 0x1000, kSectionFile = 0x200;

// What our reader needs of a PE32 image around one resource section: the
// DOS header's pointer, the signature, a file header with one section, an
// optional header with the resource data directory, the section's row.
inline std::string Image(const std::string& rsrc) {
    std::string image(kSectionFile, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    Set32(image, 0x3C, 0x40);
    image.replace(0x40, 4, std::string("PE\0\0", 4));
    const size_t header = 0x44, optional = header + 20;
    image[header + 2] = 1;            // one section
    image[header + 16] = 0xE0;        // optional header size
    image[optional] = 0x0B;           // PE32
    image[optional + 1] = 0x01;       //
    Set32(image, optional + 92, 16);  // data directories
    Set32(image, optional + 96 + 16, kSectionRva);
    Set32(image, optional + 96 + 20, uint32_t(rsrc.size()));
    const size_t section = optional + 0xE0;
    image.replace(section, 5, ".rsrc");
    Set32(image, section + 8, uint32_t(rsrc.size()));
    Set32(image, section + 12, kSectionRva);
    Set32(image, section + 16, uint32_t(rsrc.size()));
    Set32(image, section + 20, kSectionFile);
    return image + rsrc;
}

}  // namespace hostile_detail

// A module holding the raw-data resources `real`, then `names` more name
// entries of the same type sharing one small resource. Their names start
// at consecutive code units of one run whose units are each a length in
// [shortest, longest]: name i is the `run[i]` units after run[i], so the
// names are long, different, and overlap.
inline std::string ModuleWithCraftedNames(const std::map<std::string, std::string>& real,
                                          uint32_t names, uint16_t shortest, uint16_t longest) {
    using namespace hostile_detail;
    constexpr uint32_t kDir = 0x80000000u;
    const uint32_t m = uint32_t(real.size());
    std::string rsrc;
    Directory(rsrc, 0, 1);
    const size_t rootEntry = rsrc.size();
    rsrc.append(8, '\0');
    const size_t typeDir = rsrc.size();
    Directory(rsrc, uint16_t(m + names), 0);
    const size_t nameEntries = rsrc.size();
    rsrc.append(8 * (size_t(m) + names), '\0');
    Set32(rsrc, rootEntry, 10);
    Set32(rsrc, rootEntry + 4, kDir | uint32_t(typeDir));

    // One language directory and data entry per resource (the last one
    // shared by the crafted names), then the real names, the run, the data.
    std::vector<size_t> languageDirs(m + 1), dataEntries(m + 1);
    for (uint32_t i = 0; i <= m; ++i) {
        languageDirs[i] = rsrc.size();
        Directory(rsrc, 0, 1);
        rsrc.append(8, '\0');
        dataEntries[i] = rsrc.size();
        rsrc.append(16, '\0');
        Set32(rsrc, languageDirs[i] + 20, uint32_t(dataEntries[i]));
    }
    std::vector<const std::string*> data;
    uint32_t i = 0;
    for (const auto& [name, bytes] : real) {
        Set32(rsrc, nameEntries + 8 * i, kDir | uint32_t(rsrc.size()));
        Set32(rsrc, nameEntries + 8 * i + 4, kDir | uint32_t(languageDirs[i]));
        Put16(rsrc, uint16_t(name.size()));
        for (char c : name) Put16(rsrc, uint16_t(static_cast<unsigned char>(c)));
        data.push_back(&bytes);
        ++i;
    }
    const size_t run = rsrc.size();
    const uint32_t span = uint32_t(longest - shortest) + 1;
    for (uint32_t u = 0; u < names + longest + 1; ++u)
        Put16(rsrc, uint16_t(shortest + (u * 2654435761u >> 9) % span));
    for (uint32_t n = 0; n < names; ++n) {
        Set32(rsrc, nameEntries + 8 * (m + n), kDir | uint32_t(run + 2 * n));
        Set32(rsrc, nameEntries + 8 * (m + n) + 4, kDir | uint32_t(languageDirs[m]));
    }
    static const std::string kShared = Le32({0, 0});
    data.push_back(&kShared);
    for (uint32_t r = 0; r <= m; ++r) {
        while (rsrc.size() % 4) rsrc += '\0';
        Set32(rsrc, dataEntries[r], kSectionRva + uint32_t(rsrc.size()));
        Set32(rsrc, dataEntries[r] + 4, uint32_t(data[r]->size()));
        rsrc += *data[r];
    }
    return Image(rsrc);
}

// Measured memory is resident memory, which the sanitizers' own allocators
// make into something else (ASan keeps freed blocks in quarantine, so the
// peak becomes the sum of all allocations).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

namespace hostile_detail {
// A "VmRSS:" or "VmHWM:" line of /proc/self/status, in bytes.
inline std::optional<uint64_t> StatusBytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stoull(line.substr(key.size())) * 1024;
    return std::nullopt;
}
}  // namespace hostile_detail

// How far the process's resident memory rose above where it stood while
// `work` ran (its peak, reset just before); nullopt when the system cannot
// reset the peak.
inline std::optional<uint64_t> PeakGrowth(const std::function<void()>& work) {
    using hostile_detail::StatusBytes;
    // Free memory the heap still holds from earlier work would be reused
    // unseen.
    malloc_trim(0);
    {
        std::ofstream reset("/proc/self/clear_refs");
        if (!(reset << "5" << std::flush)) return std::nullopt;
    }
    const std::optional<uint64_t> before = StatusBytes("VmRSS:");
    if (!before) return std::nullopt;
    work();
    const std::optional<uint64_t> peak = StatusBytes("VmHWM:");
    if (!peak) return std::nullopt;
    return *peak > *before ? *peak - *before : 0;
}

}  // namespace zt::test
