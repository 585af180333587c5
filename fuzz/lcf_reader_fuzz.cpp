// Feeds arbitrary bytes to the language-file reader as a whole file: it
// must open it or refuse it, list its languages, and for each language load
// every numbered string and apply every window entry to a small window of
// plain objects, reading nothing outside the file. A malformed index may end
// a window's translation with an exception of the program's own; nothing
// else may escape.
//
// What the reader copies stays within its bounds however the file's entries
// share what they point at: the names it keeps, and the entries it reads of
// each window resource (checked from what reached the window, which is no
// more than what was copied).
#include <QObject>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInputFile.h"
#include "lang/Lcf.h"
#include "lang/PeResources.h"
#include "lang/Translate.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zt;
    const std::vector<uint8_t> bytes(data, data + size);
    if (const std::optional<PeResources> resources = PeResources::Parse(bytes)) {
        uint64_t spent = 0;
        for (const std::u16string& name : resources->Names(kResourceRcData)) {
            fuzz::Check(name.size() <= kMaxResourceNameUnits);
            spent += kNameCost + 2 * name.size();
        }
        fuzz::Check(spent <= ReadBudget(size));
    }
    std::vector<int32_t> languages;
    {
        TLcf lcf;
        lcf.OpenBytes(
            bytes, 1046,
            [&](int32_t lcid, void*) {
                languages.push_back(lcid);
                return languages.size() < 4 ? 1 : 0;
            },
            nullptr);
    }
    QObject form;
    form.setObjectName("FrmGravar");
    QObject child(&form);
    child.setObjectName("LStatus");
    for (int32_t lcid : languages) {
        TLcf lcf;
        if (lcf.OpenBytes(bytes, lcid, {}, nullptr) != 1) continue;
        for (const std::string& name : lcf.ResourceNames()) {
            if (!name.empty() && name.size() < 10 &&
                name.find_first_not_of("0123456789") == std::string::npos) {
                lcf.LoadTranslatedString(std::stoi(name));
                continue;
            }
            const auto resource = lcf.Resource(name);
            uint64_t entries = 0, copied = 0;
            TProps props;
            props.Lcf = &lcf;
            props.Form = &form;
            props.Apply = [&](const TProp& entry) {
                ++entries;
                copied += kEntryCost +
                          2 * (entry.ComponentName.size() + entry.PropertyPath.size()) +
                          2 * entry.Text.size();
                if (entry.HasText) ApplyEntry(entry, lcf.CodePage, &form);
            };
            try {
                LoadResourceEntries(props, lcf.Index, name);
            } catch (const Exception&) {
                // A bad index ends this window's translation.
            }
            fuzz::Check(resource.has_value() || entries == 0);
            fuzz::Check(entries <= kMaxWindowEntries);
            fuzz::Check(copied <= ReadBudget(resource ? resource->size() : 0));
        }
    }
    return 0;
}
