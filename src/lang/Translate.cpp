/*
 * Carries a language file's translations onto a live Qt form. ApplyLanguageToForm picks the
 * language's text slot, and LoadClassEntries reads the resources named after the form's class and
 * each of its ancestors. Each entry becomes a TProp holding a component name, a property path and
 * a UTF-16 text, and that TProp is handed to the Apply callback. ApplyEntry looks the component up
 * by object name and walks the dotted path through properties, string lists and object
 * collections. Registered adapters extend the lists and collections the plain Qt properties cannot
 * reach.
 */
#include "lang/Translate.h"

#include <QMetaProperty>
#include <QStringList>
#include <QVariant>
#include <algorithm>

#include "lang/CodePages.h"
#include "lang/Lcf.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"

namespace zt {

namespace {

// [offset, offset + length) inside the resource.
bool Inside(std::span<const uint8_t> bytes, int64_t offset, int64_t length) {
    // Compares the length against the room left after the offset, so the sum offset + length is
    // never formed and cannot overflow.
    return offset >= 0 && length >= 0 && uint64_t(offset) <= bytes.size() &&
           uint64_t(length) <= bytes.size() - uint64_t(offset);
}

// Registries filled by RegisterStringListAdapter and RegisterCollectionAdapter and consulted in
// registration order; the function-local statics exist on first use, whatever the order of static
// initialisation.
std::vector<StringListAdapter>& ListAdapters() {
    static std::vector<StringListAdapter> adapters;
    return adapters;
}
std::vector<CollectionAdapter>& CollectionAdapters() {
    static std::vector<CollectionAdapter> adapters;
    return adapters;
}

// The names Qt gives the properties the language file names.
QStringList Aliases(const QString& name) {
    // The aliases are tried in the listed order, and only after the file's own name matched no
    // property; "Caption" thus becomes "text" before "title" or "windowTitle".
    const QString lower = name.toLower();
    if (lower == "caption") return {"text", "title", "windowTitle"};
    if (lower == "hint") return {"toolTip"};
    if (lower == "text") return {"plainText"};
    return {};
}

// Property names compare without regard to case, and the first matching property in the meta
// object's order wins.
std::optional<QMetaProperty> FindProperty(const QObject* object, const QString& name) {
    const QMetaObject* meta = object->metaObject();
    auto byName = [&](const QString& wanted) -> std::optional<QMetaProperty> {
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty p = meta->property(i);
            if (QString::fromLatin1(p.name()).compare(wanted, Qt::CaseInsensitive) == 0) return p;
        }
        return std::nullopt;
    };
    if (auto p = byName(name)) return p;
    for (const QString& alias : Aliases(name))
        if (auto p = byName(alias)) return p;
    return std::nullopt;
}

enum class Kind { Plain, ListItem, CollectionItem };

struct Segment {
    QString name;
    Kind kind = Kind::Plain;
    int32_t index = 0;
};

// A '<' makes a collection item and is checked before '('. For "Columns<1>" the name is "Columns"
// and the index 1; for "Items(3)" the name is "Items" and the index 3. A missing closing bracket
// takes the digits to the end of the text.
Segment ParseSegment(const std::string& text) {
    Segment s;
    size_t open = text.find('<');
    char close = '>';
    if (open != std::string::npos) {
        s.kind = Kind::CollectionItem;
    } else if ((open = text.find('(')) != std::string::npos) {
        s.kind = Kind::ListItem;
        close = ')';
    }
    if (s.kind == Kind::Plain) {
        s.name = QString::fromStdString(text);
        return s;
    }
    s.name = QString::fromStdString(text.substr(0, open));
    const size_t end = text.find(close, open + 1);
    const std::string digits =
        text.substr(open + 1, end == std::string::npos ? std::string::npos : end - open - 1);
    s.index = StrToInt(digits);  // raises for a text that is not a number
    return s;
}

// A QStringList property is changed by reading the whole list, replacing one item and writing the
// list back; otherwise the first adapter that answers for the name is used.
std::optional<StringListAccess> ListOf(QObject* object, const QString& name) {
    if (auto p = FindProperty(object, name); p && p->metaType().id() == QMetaType::QStringList) {
        const QMetaProperty property = *p;
        StringListAccess access;
        access.count = [object, property] {
            return int(property.read(object).toStringList().size());
        };
        access.item = [object, property](int i) {
            return property.read(object).toStringList().value(i);
        };
        access.setItem = [object, property](int i, const QString& text) {
            QStringList list = property.read(object).toStringList();
            if (i < 0 || i >= list.size()) return;
            list[i] = text;
            property.write(object, list);
        };
        return access;
    }
    for (const StringListAdapter& adapter : ListAdapters())
        if (auto access = adapter(object, name)) return access;
    return std::nullopt;
}

// Any property whose value converts to a list of QObject pointers counts as a collection;
// otherwise the first adapter that answers for the name supplies the items.
std::optional<std::vector<QObject*>> CollectionOf(QObject* object, const QString& name) {
    if (auto p = FindProperty(object, name)) {
        const QVariant value = p->read(object);
        if (value.canConvert<QList<QObject*>>()) {
            const QList<QObject*> items = value.value<QList<QObject*>>();
            return std::vector<QObject*>(items.begin(), items.end());
        }
    }
    for (const CollectionAdapter& adapter : CollectionAdapters())
        if (auto items = adapter(object, name)) return items;
    return std::nullopt;
}

// What a path resolved to: a property of `object`, or an item of a string
// list, or nothing.
struct Resolved {
    QObject* object = nullptr;
    std::optional<QMetaProperty> property;
    std::optional<StringListAccess> list;
    int32_t listIndex = 0;
};

// Works through one segment per call, starting at index k. A plain segment that is not last must
// hold a QObject pointer, and the walk continues inside that object. Any segment that cannot be
// followed returns a result with neither a property nor a list set.
Resolved ResolvePath(QObject* object, const std::vector<std::string>& segments, size_t k) {
    Resolved out;
    out.object = object;
    const Segment segment = ParseSegment(segments[k]);
    const bool last = k + 1 == segments.size();
    switch (segment.kind) {
        case Kind::ListItem: {
            // The item itself only when a segment follows ("Items(2).Text");
            // "Items(2)" alone names the list, which is not text.
            if (last) return out;
            out.list = ListOf(object, segment.name);
            out.listIndex = segment.index;
            return out;
        }
        case Kind::CollectionItem: {
            const std::optional<std::vector<QObject*>> items = CollectionOf(object, segment.name);
            if (!items) return out;
            // An index outside the collection raises instead of skipping the entry, unlike a
            // missing property, which is silently ignored.
            if (segment.index < 0 || size_t(segment.index) >= items->size())
                throw Exception("List index out of bounds (" + std::to_string(segment.index) + ")");
            QObject* item = (*items)[size_t(segment.index)];
            if (last || !item) return out;
            return ResolvePath(item, segments, k + 1);
        }
        case Kind::Plain:
            break;
    }
    const std::optional<QMetaProperty> property = FindProperty(object, segment.name);
    if (!property) return out;
    if (last) {
        out.property = property;
        return out;
    }
    if (!(property->metaType().flags() & QMetaType::PointerToQObject)) return out;
    QObject* inner = property->read(object).value<QObject*>();
    if (!inner) return out;
    return ResolvePath(inner, segments, k + 1);
}

// The form itself is checked first, then every descendant that findChildren returns; the first
// case-insensitive match of the object name wins.
QObject* FindTarget(QObject* form, const std::string& name) {
    const QString wanted = QString::fromStdString(name);
    if (form->objectName().compare(wanted, Qt::CaseInsensitive) == 0) return form;
    for (QObject* child : form->findChildren<QObject*>()) {
        if (child->objectName().compare(wanted, Qt::CaseInsensitive) == 0) return child;
    }
    return nullptr;
}

}  // namespace

// `p` is one-based and 0 means no tokens remain. For "Button1-Caption" with p = 1, the call
// returns "Button1" and sets p to 9; the next call returns "Caption" and sets p to 0.
std::string NextToken(const std::string& text, size_t& p, char separator) {
    if (p == 0 || p > text.size()) {
        p = 0;
        return {};
    }
    const size_t from = p - 1;
    const size_t at = text.find(separator, from);
    if (at == std::string::npos) {
        p = 0;
        return text.substr(from);
    }
    // A separator in the last position ends the walk at once, so no empty trailing token is
    // returned.
    p = at + 2 > text.size() ? 0 : at + 2;
    return text.substr(from, at - from);
}

// The record starts with the path's offset and length, followed by one 8-byte slot (offset,
// length) per language index. All of these offsets count from the record's start. An entry whose
// path lies outside the resource is skipped, while an entry without text still comes back with
// HasText false.
EntryRead ParseEntry(TProp& entry, int32_t index, std::span<const uint8_t> resource,
                     uint64_t recordOffset, uint64_t& budget) {
    const auto pathOffset = ReadI32(resource, recordOffset);
    const auto pathLength = ReadI32(resource, recordOffset + 4);
    if (!pathOffset || !pathLength ||
        !Inside(resource, int64_t(recordOffset) + *pathOffset, *pathLength))
        return EntryRead::Skipped;
    const uint64_t slot = recordOffset + 8 + 8 * uint64_t(index);
    const auto textOffset = ReadI32(resource, slot), textLength = ReadI32(resource, slot + 4);
    // A missing slot, a negative length or a text outside the resource is
    // no translation.
    const bool hasText = textOffset && textLength && *textLength >= 0 &&
                         Inside(resource, int64_t(recordOffset) + *textOffset, *textLength);
    // The path is copied, then split; the text copied once.
    const uint64_t cost =
        kEntryCost + 2 * uint64_t(*pathLength) + (hasText ? uint64_t(*textLength) : 0);
    // The check happens before any copy, so a resource whose records share bytes stops the reading
    // instead of copying the shared bytes again and again.
    if (cost > budget) return EntryRead::OverBudget;
    budget -= cost;

    const auto* path = resource.data() + recordOffset + *pathOffset;
    const std::string text(reinterpret_cast<const char*>(path), size_t(*pathLength));
    size_t p = 1;
    entry.ComponentName = NextToken(text, p, '-');
    entry.PropertyPath = NextToken(text, p, '-');

    entry.HasText = hasText;
    entry.Text.clear();
    if (!hasText) return EntryRead::Read;
    const uint8_t* bytes = resource.data() + recordOffset + *textOffset;
    // The text is UTF-16LE, so an odd final byte is dropped: a length of 7 gives 3 code units.
    entry.Text.resize(size_t(*textLength) / 2);
    for (size_t i = 0; i < entry.Text.size(); ++i)
        entry.Text[i] = char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return EntryRead::Read;
}

// Drops the namespace and upper-cases the rest, so "zt::MainForm" becomes "MAINFORM".
std::string ClassResourceName(const QMetaObject* metaClass) {
    std::string name = metaClass->className();
    const auto colon = name.rfind("::");
    if (colon != std::string::npos) name = name.substr(colon + 2);
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

namespace {

// The entries of `metaClass` and its ancestors, base-most first; classes
// without a resource add none.
void LoadChainEntries(TProps& props, int32_t index, const QMetaObject* metaClass) {
    // The recursion reaches the root class before loading anything, so a derived class's entries
    // are applied later than its base's and win where both set the same property.
    if (const QMetaObject* parent = metaClass->superClass()) LoadChainEntries(props, index, parent);
    LoadResourceEntries(props, index, ClassResourceName(metaClass));
}

}  // namespace

// Only the form's own class must have a resource; an ancestor without one adds nothing.
bool LoadClassEntries(TProps& props, int32_t index, const QMetaObject* metaClass) {
    if (!props.Lcf->Resource(ClassResourceName(metaClass))) return false;
    LoadChainEntries(props, index, metaClass);
    return true;
}

// Layout: a 32-bit leading length, that many bytes, a 32-bit entry count, then 8-byte table
// entries. Each table entry begins with the record's offset from the table's start. A leading
// length of 10 puts the count at byte 14 and the table at byte 18. Returns false only when the
// resource is absent.
bool LoadResourceEntries(TProps& props, int32_t index, const std::string& resourceName) {
    const auto resource = props.Lcf->Resource(resourceName);
    if (!resource) return false;
    const auto leading = ReadI32(*resource, 0);
    if (!leading || *leading < 0) return true;
    const uint64_t table = 4 + uint64_t(*leading) + 4;
    const auto count = ReadI32(*resource, table - 4);
    if (!count || *count <= 0) return true;
    // Only the table entries that lie inside the resource, and no more than
    // a real window has.
    const uint64_t room = table <= resource->size() ? (resource->size() - table) / 8 : 0;
    // The count is capped both by the table entries that fit in the resource and by
    // kMaxWindowEntries.
    const uint64_t entries = std::min({uint64_t(*count), room, kMaxWindowEntries});
    uint64_t budget = ReadBudget(resource->size());
    TProp entry;
    entry.Lcf = props.Lcf;
    // The table is walked from its last entry back to its first.
    for (uint64_t e = entries; e-- > 0;) {
        const auto offset = ReadI32(*resource, table + 8 * e);
        if (!offset || *offset < 0) continue;
        switch (ParseEntry(entry, index, *resource, table + uint64_t(*offset), budget)) {
            case EntryRead::Read:
                if (props.Apply) props.Apply(entry);
                break;
            case EntryRead::Skipped:
                break;
            case EntryRead::OverBudget:
                // Entries applied before the budget ran out stay applied.
                return true;
        }
    }
    return true;
}

void ApplyEntry(const TProp& entry, int32_t codePage, QObject* form) {
    QObject* target = FindTarget(form, entry.ComponentName);
    if (!target || entry.PropertyPath.empty()) return;
    std::vector<std::string> segments;
    size_t p = 1;
    while (p > 0) segments.push_back(NextToken(entry.PropertyPath, p, '.'));
    const Resolved resolved = ResolvePath(target, segments, 0);
    const QString text = QString::fromStdU16String(entry.Text);
    if (resolved.property) {
        const QMetaProperty& property = *resolved.property;
        const int type = property.metaType().id();
        if (!property.isWritable()) return;
        // A property is written only when its value differs, so values that already match are left
        // untouched.
        if (type == QMetaType::QString) {
            if (property.read(resolved.object).toString() != text)
                property.write(resolved.object, text);
        } else if (type == QMetaType::QByteArray) {
            // A byte-array property takes the text converted to the language's ANSI code page.
            const std::string ansi = WideToAnsi(entry.Text, codePage);
            const QByteArray bytes(ansi.data(), qsizetype(ansi.size()));
            if (property.read(resolved.object).toByteArray() != bytes)
                property.write(resolved.object, bytes);
        }
        return;
    }
    // An item index outside the current list leaves the list unchanged.
    if (resolved.list && resolved.listIndex >= 0 && resolved.listIndex < resolved.list->count()) {
        if (resolved.list->item(resolved.listIndex) != text)
            resolved.list->setItem(resolved.listIndex, text);
    }
}

// Returns false when the file has no such language or the form's class has no resource. The
// language's index, not its slot, chooses the text inside each record.
bool ApplyLanguageToForm(TLcf& lcf, QObject* form, int32_t lcid) {
    const std::optional<TLcf::Language> language = lcf.FindLanguage(lcid);
    if (!language) return false;
    TProps props;
    props.Lcf = &lcf;
    props.Form = form;
    // The callback captures `language` and `form` by reference, and it runs only within the
    // LoadClassEntries call below.
    props.Apply = [&](const TProp& entry) {
        if (entry.HasText) ApplyEntry(entry, language->codePage, form);
    };
    return LoadClassEntries(props, language->index, form->metaObject());
}

// Uses the process's current language at its current identifier; returns false when no language is
// loaded.
bool TranslateForm(QObject* form) {
    TLcf* lcf = CurrentLanguage();
    return lcf && ApplyLanguageToForm(*lcf, form, lcf->CurLCID);
}

void RegisterStringListAdapter(StringListAdapter adapter) {
    ListAdapters().push_back(std::move(adapter));
}

void RegisterCollectionAdapter(CollectionAdapter adapter) {
    CollectionAdapters().push_back(std::move(adapter));
}

}  // namespace zt
