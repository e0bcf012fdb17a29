/*
 * Adds and deletes the user's own formats and profiles, both in the user's XML document and in the
 * loaded catalogue. A change checks its arguments, edits the document in memory, saves it, and
 * only then touches the catalogue, so a failure up to the save leaves the catalogue as it was.
 * Deleting also drops the containers that nothing refers to any more and the stored settings
 * values of what went. Names and containers needed for that are collected before the nodes or
 * objects holding them are freed.
 */
#include "catalogue/CustomFormatsEditor.h"

#include "catalogue/CatalogueDocument.h"
#include "catalogue/CatalogueErrors.h"
#include "catalogue/CustomFormats.h"
#include "catalogue/ImgData.h"
#include "catalogue/VideoSettings.h"
#include "settings/RegistryKeys.h"
#include "settings/Settings.h"
#include "support/DebugLog.h"
#include "support/StringUtils.h"
#include "support/Xml.h"
#include "support/XmlLanguage.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// Names that differ only in ASCII case count as the same: "Phone_HD" is found in a list holding
// "phone_hd".
bool ContainsAscii(const QStringList& names, const QString& name) {
    return std::any_of(names.cbegin(), names.cend(),
                       [&name](const QString& other) { return SameTextAscii(other, name); });
}

// The element children of the node with that name (ASCII case ignored), in document order.
std::vector<xmlNodePtr> ChildElements(xmlNodePtr node, const QString& name) {
    // The result is a list of its own, not a live view, so callers may remove the nodes they get
    // while walking it.
    std::vector<xmlNodePtr> found;
    // A null node gives an empty list, which lets callers pass on the result of FindNode
    // unchecked, for example for a Format element without Profiles.
    if (node == nullptr) {
        return found;
    }
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (IsElement(child) && SameTextAscii(NodeName(child), name)) {
            found.push_back(child);
        }
    }
    return found;
}

// xmlFreeNode does not detach the node, so without the unlink its parent and siblings would keep
// pointers to freed memory. The whole subtree goes, and pointers into it must not be used
// afterwards.
void RemoveNode(xmlNodePtr node) {
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

// The user's document, opened for a change.
struct TOpenedDocument {
    // Owns the tree. OutputFormats and Formats point into it and hold only as long as it lives.
    TXmlDocument Document;
    xmlNodePtr OutputFormats = nullptr;
    xmlNodePtr Formats = nullptr;
};

TOpenedDocument OpenDocument(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        throw ECatalogueError(
            QStringLiteral("The file \"%1\" does not exist. Your custom formats were not changed.")
                .arg(path));
    }
    // Root may write anywhere: a file the user made read-only is refused all the same.
    if (!info.isWritable() || !info.permission(QFileDevice::WriteOwner)) {
        throw ECatalogueError(
            QStringLiteral("The file \"%1\" is read-only. Your custom formats were not changed.")
                .arg(path));
    }
    TOpenedDocument opened;
    opened.Document = TXmlDocument::ParseFile(path);
    xmlNodePtr root = opened.Document.Root();
    opened.OutputFormats = FindNode(root, QStringLiteral("OutputFormats"));
    opened.Formats = FindNode(root, QStringLiteral("Formats"));
    // Both sections are needed: new elements are appended to them, and deleting looks for formats
    // and containers there.
    if (opened.OutputFormats == nullptr || opened.Formats == nullptr) {
        throw ECatalogueError(QStringLiteral("The file \"%1\" has no OutputFormats or no Formats "
                                             "section. Your custom formats were not changed.")
                                  .arg(path));
    }
    return opened;
}

// Drops the white space between elements, so the document is written evenly indented.
void RemoveBlankText(xmlNodePtr node) {
    // Blank text is dropped only in a node that also has element children. The line break between
    // two Format elements goes, while an element holding nothing but a space keeps it as its
    // content.
    bool hasElements = false;
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        hasElements = hasElements || IsElement(child);
    }
    xmlNodePtr child = node->children;
    while (child != nullptr) {
        // Taken first, because the child may be freed below.
        xmlNodePtr next = child->next;
        if (IsElement(child)) {
            RemoveBlankText(child);
        } else if (hasElements && child->type == XML_TEXT_NODE &&
                   NodeText(child).trimmed().isEmpty()) {
            RemoveNode(child);
        }
        child = next;
    }
}

void SaveDocument(TOpenedDocument& opened, const QString& path) {
    RemoveBlankText(opened.Document.Root());
    opened.Document.SaveToFile(path);
}

// The BaseFormat of every Profile of the Format element.
QStringList ProfileBaseFormats(xmlNodePtr format) {
    QStringList names;
    for (xmlNodePtr profile :
         ChildElements(FindNode(format, QStringLiteral("Profiles")), QStringLiteral("profile"))) {
        names.append(GetAttr(profile, QStringLiteral("BaseFormat")));
    }
    return names;
}

// Removes, for each of the names, the first container element of that name (the one the loader
// gives the profiles that name it) when no Profile element of the document refers to the name any
// more. The names of the containers removed.
QStringList RemoveUnusedContainers(const TOpenedDocument& opened, const QStringList& names) {
    // Gathered from the document as it stands now, so callers must remove their Format or Profile
    // elements first; otherwise the references being deleted would keep their own containers
    // alive.
    QStringList referenced;
    for (xmlNodePtr format : ChildElements(opened.Formats, QStringLiteral("format"))) {
        referenced.append(ProfileBaseFormats(format));
    }
    QStringList removed;
    for (const QString& name : names) {
        // The second test keeps a repeated name from removing a second container of the same name.
        // With the names "A_HD" and "a_hd" and two such containers in the document, only the first
        // one goes.
        if (ContainsAscii(referenced, name) || ContainsAscii(removed, name)) {
            continue;
        }
        for (xmlNodePtr container :
             ChildElements(opened.OutputFormats, QStringLiteral("outputformat"))) {
            if (SameTextAscii(GetAttr(container, QStringLiteral("name")), name)) {
                RemoveNode(container);
                removed.append(name);
                break;
            }
        }
    }
    return removed;
}

// Compares pointers, not names, and looks through shipped and custom formats alike.
bool ContainerInUse(const TVideoSettings& settings, const TOutputFormat* container) {
    for (const TVideoFormat& format : settings.Formats) {
        for (const TVideoProfile& profile : format) {
            if (profile.BaseFormat == container) {
                return true;
            }
        }
    }
    return false;
}

// The containers of the profiles that the document no longer holds; each once.
std::vector<const TOutputFormat*> ContainersOf(const std::vector<TVideoProfile*>& profiles,
                                               const QStringList& removedNames) {
    std::vector<const TOutputFormat*> containers;
    for (const TVideoProfile* profile : profiles) {
        const TOutputFormat* container = profile->BaseFormat;
        // A container shared by several of the profiles is listed once, so that it is not removed,
        // and its pointer used, a second time.
        if (container != nullptr && ContainsAscii(removedNames, container->Name) &&
            std::find(containers.cbegin(), containers.cend(), container) == containers.cend()) {
            containers.push_back(container);
        }
    }
    return containers;
}

void RemoveUnusedFromCatalogue(TVideoSettings& settings,
                               const std::vector<const TOutputFormat*>& containers) {
    for (const TOutputFormat* container : containers) {
        // The deleted profiles must have left the catalogue before this runs, or they would still
        // count as users. A container that another profile shares stays.
        if (!ContainerInUse(settings, container)) {
            settings.OutputFormats.Remove(container);
        }
    }
}

// Relations of settings keys, which compare without regard to ASCII case.
bool SameOrBelow(const QString& key, const QString& parent) {
    // The added backslash limits the match to whole key parts: "A\B\C" lies below "A\B", but
    // "A\BC" does not.
    return SameTextAscii(key, parent) ||
           AsciiLower(key).startsWith(AsciiLower(parent) + QLatin1Char('\\'));
}

// Whether the key of a format other than `self` is the key or lies below it. Only a format
// without a brand that is named like another format's brand (refused for new formats, but possible
// in an older document) has such a key.
bool KeyHoldsOtherFormat(const TVideoSettings& settings, const TVideoFormat* self,
                         const QString& key, bool* equal = nullptr) {
    // The loop goes on after the first hit, because a later format may be the one whose key is
    // equal. The flag behind equal is only ever set to true, so the caller must start it as false.
    bool holds = false;
    for (const TVideoFormat& format : settings.Formats) {
        if (&format == self) {
            continue;
        }
        const QString other = FormatRegKey(format.Brand, format.Name);
        if (SameOrBelow(other, key)) {
            holds = true;
            if (equal != nullptr && SameTextAscii(other, key)) {
                *equal = true;
            }
        }
    }
    return holds;
}

// Deletes the stored values of the format's profiles of those names, never touching the values of
// another format.
void DeleteProfilesValues(const TVideoSettings& settings, const TVideoFormat& format,
                          const QStringList& profileNames) {
    for (const QString& name : profileNames) {
        // A profile's key can coincide with the key of another format or lie above it. Such a
        // profile's values are left in place rather than taking the other format's values with
        // them.
        if (!KeyHoldsOtherFormat(settings, &format,
                                 ProfileRegKey(format.Brand, format.Name, name))) {
            DeleteProfileValues(format.Brand, format.Name, name);
        }
    }
}

// Deletes the stored values of the format and its profiles, never touching the values of another
// format.
void DeleteAllFormatValues(const TVideoSettings& settings, const TVideoFormat& format) {
    // Three cases. With no other format at the key or below it, the whole key is deleted. With
    // others only below it, the profiles go one by one and then the format's own values. With
    // another format at the very same key, the own values belong to both and stay, and only the
    // profiles' values are considered.
    bool equal = false;
    if (!KeyHoldsOtherFormat(settings, &format, FormatRegKey(format.Brand, format.Name), &equal)) {
        DeleteFormatValues(format.Brand, format.Name);
        return;
    }
    QStringList profileNames;
    for (const TVideoProfile& profile : format) {
        profileNames.append(profile.Name);
    }
    DeleteProfilesValues(settings, format, profileNames);
    if (!equal) {
        DeleteFormatOwnValues(format.Brand, format.Name);
    }
}

void RemoveFormatFromCatalogue(TVideoSettings& settings, TVideoFormat* format) {
    // Cleared before the format is destroyed, so the catalogue is not left with a pointer to a
    // freed format.
    if (settings.CurrentFormat == format) {
        settings.CurrentFormat = nullptr;
    }
    settings.Formats.Remove(format);
}

// Runs before the format's members are read: the pointer is only looked up in the list, so null or
// a pointer that is no longer listed ends in the error.
void CheckInCatalogue(const TVideoSettings& settings, const TVideoFormat* format) {
    if (format == nullptr || settings.Formats.IndexOf(format) < 0) {
        throw ECatalogueError(QStringLiteral("The format is not in the catalogue."));
    }
}

} // namespace

TCustomNameProblem CheckNewFormatName(const TVideoSettings& settings, const QString& name) {
    // Trimming serves this test alone. A name with spaces around it passes and is compared and
    // stored with them.
    if (name.trimmed().isEmpty()) {
        return TCustomNameProblem::Empty;
    }
    // A backslash separates the levels of settings keys, so a name holding one would spread over
    // two levels.
    if (name.contains(QLatin1Char('\\'))) {
        return TCustomNameProblem::Backslash;
    }
    if (settings.Formats.FindByName(name) != nullptr) {
        return TCustomNameProblem::FormatExists;
    }
    // An unbranded format named like a brand would have a settings key with the brand's formats
    // below it, the case KeyHoldsOtherFormat has to guard against when values are deleted.
    for (const TVideoFormat& format : settings.Formats) {
        if (!format.Brand.isEmpty() && SameTextAscii(format.Brand, name)) {
            return TCustomNameProblem::BrandName;
        }
    }
    return TCustomNameProblem::None;
}

TCustomNameProblem CheckNewProfileName(const TVideoFormat* format, const QString& name) {
    if (name.trimmed().isEmpty()) {
        return TCustomNameProblem::Empty;
    }
    if (name.contains(QLatin1Char('\\'))) {
        return TCustomNameProblem::Backslash;
    }
    // A null format stands for one that is yet to be made and has no profiles to clash with.
    if (format != nullptr && format->FindProfile(name) != nullptr) {
        return TCustomNameProblem::ProfileExists;
    }
    return TCustomNameProblem::None;
}

QString CustomNameProblemText(TCustomNameProblem problem, const TXMLLanguage& language) {
    QString key;
    QString english;
    switch (problem) {
    case TCustomNameProblem::None:
        return {};
    case TCustomNameProblem::Empty:
        key = QStringLiteral("cSAddFormatNameEmpty");
        english = QStringLiteral("Please enter a name.");
        break;
    case TCustomNameProblem::Backslash:
        key = QStringLiteral("cSAddFormatNameBackslash");
        english = QStringLiteral("A name cannot contain a backslash (\\).");
        break;
    case TCustomNameProblem::FormatExists:
        key = QStringLiteral("cSAddFormatAlreadyExists");
        english = QStringLiteral("A format with this name already exists");
        break;
    case TCustomNameProblem::BrandName:
        key = QStringLiteral("cSAddFormatNameIsBrand");
        english = QStringLiteral("This name is the brand of other formats. Please choose another "
                                 "format name.");
        break;
    case TCustomNameProblem::ProfileExists:
        key = QStringLiteral("cSAddFormatProfileExists");
        english = QStringLiteral("The format already has a profile with this name. Please choose "
                                 "another profile name.");
        break;
    }
    // The language's own text wins; the English one is used when the language has none for the
    // key.
    const QString text = language.Text(key);
    return text.isEmpty() ? english : text;
}

QString GeneratedContainerName(const TOutputFormats& containers, const QString& formatName,
                               const QString& profileName, const QStringList& taken) {
    const auto isFree = [&](const QString& name) {
        return containers.FindByName(name) == nullptr && !ContainsAscii(taken, name);
    };
    // The joined name need not be unique even when both parts are new: format "A_B" with profile
    // "C" and format "A" with profile "B_C" both give "A_B_C". The second one becomes "A_B_C1",
    // and a further one "A_B_C2".
    const QString base = formatName + QLatin1Char('_') + profileName;
    if (isFree(base)) {
        return base;
    }
    // Needs no upper bound: the names in use are finite, so some number is free.
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        if (isFree(name)) {
            return name;
        }
    }
}

QString TCustomFormatsEditor::DocumentPath() const {
    return settings_.CustomFormatsPath.isEmpty() ? CustomFormatsFileName()
                                                 : settings_.CustomFormatsPath;
}

// Checks the request, builds the new elements in a separate document, reads them back into a
// temporary catalogue, copies them into the user's document, saves that, and finally moves the
// objects made into the real catalogue. The profile returned belongs to that catalogue.
TVideoProfile* TCustomFormatsEditor::CreateProfile(const TCustomProfile& request) {
    const TXMLLanguage& language =
        settings_.Language != nullptr ? *settings_.Language : XMLLanguage();
    // A known format name means the profile joins that format, so the checks for a new format
    // name, which would refuse it as taken, are skipped.
    TVideoFormat* existing = settings_.Formats.FindByName(request.FormatName);
    TCustomNameProblem problem = existing != nullptr
                                     ? TCustomNameProblem::None
                                     : CheckNewFormatName(settings_, request.FormatName);
    if (problem == TCustomNameProblem::None) {
        problem = CheckNewProfileName(existing, request.ProfileName);
    }
    if (problem != TCustomNameProblem::None) {
        throw ECatalogueError(CustomNameProblemText(problem, language));
    }
    const TOutputFormat* base = request.Container;
    if (base == nullptr || settings_.OutputFormats.IndexOf(base) < 0) {
        throw ECatalogueError(QStringLiteral("The output format is not in the catalogue."));
    }
    for (const TCustomOption& option : request.Options) {
        // Keep holds one flag for each item of the option. Its size is checked here because the
        // loops below index it by item number.
        if (option.Param == nullptr || base->IndexOf(option.Param) < 0 ||
            option.Keep.size() != static_cast<std::size_t>(option.Param->Count())) {
            throw ECatalogueError(QStringLiteral("An option is not one of the output format."));
        }
        bool found = false;
        for (int i = 0; i < option.Param->Count(); ++i) {
            // The default must be among the items kept, compared with exact case. With items "yes"
            // and "no" and the flags true and false, the default "no" is refused. An option that
            // keeps no item fails too, since nothing can match.
            found = found || (option.Keep[static_cast<std::size_t>(i)] &&
                              (*option.Param)[i].Name == option.Default);
        }
        if (!found) {
            throw ECatalogueError(QStringLiteral("The default value \"%1\" of option \"%2\" is "
                                                 "not one of its values.")
                                      .arg(option.Default, option.Param->Name));
        }
    }

    const QString path = DocumentPath();
    TOpenedDocument opened = OpenDocument(path);
    // The document may hold container names that the catalogue lacks, for example when the user's
    // formats were skipped at loading, so both are searched for a free name.
    QStringList taken;
    for (xmlNodePtr node : ChildElements(opened.OutputFormats, QStringLiteral("outputformat"))) {
        taken.append(GetAttr(node, QStringLiteral("name")));
    }
    const QString containerName = GeneratedContainerName(
        settings_.OutputFormats, request.FormatName, request.ProfileName, taken);

    // The new elements are written into a document of their own first and read from there the
    // way a start reads them, so the catalogue gets exactly what the next start will load.
    const TXmlDocument part = EmptyCustomFormatsDocument();
    xmlNodePtr container = AddElement(FindNode(part.Root(), QStringLiteral("OutputFormats")),
                                      QStringLiteral("OutputFormat"));
    SetAttr(container, QStringLiteral("name"), containerName);
    SetAttr(container, QStringLiteral("DisplayName"), containerName);
    SetAttr(container, QStringLiteral("Extension"), base->Extension);
    xmlNodePtr params = AddElement(container, QStringLiteral("Params"));
    for (const TCustomOption& option : request.Options) {
        xmlNodePtr param = AddElement(params, QStringLiteral("Param"));
        SetAttr(param, QStringLiteral("name"), option.Param->Name);
        xmlNodePtr items = AddElement(param, QStringLiteral("Items"));
        for (int i = 0; i < option.Param->Count(); ++i) {
            if (option.Keep[static_cast<std::size_t>(i)]) {
                SetAttr(AddElement(items, QStringLiteral("Item")), QStringLiteral("name"),
                        (*option.Param)[i].Name);
            }
        }
    }
    // One Format element is written for each new profile, even when the format exists already; the
    // reader merges elements of the same name. That is why picture and description are written
    // only for a new format.
    xmlNodePtr format =
        AddElement(FindNode(part.Root(), QStringLiteral("Formats")), QStringLiteral("Format"));
    SetAttr(format, QStringLiteral("name"), request.FormatName);
    SetAttr(format, QStringLiteral("category"), QStringLiteral("custom"));
    SetAttr(format, QStringLiteral("brand"), QString());
    SetAttr(format, QStringLiteral("IncludedByDefault"), QStringLiteral("True"));
    if (existing == nullptr && !request.Picture.isEmpty()) {
        AddElement(format, QStringLiteral("ImgData"), EncodeImgData(request.Picture));
    }
    if (existing == nullptr && !request.Description.trimmed().isEmpty()) {
        AddElement(format, QStringLiteral("Description"), request.Description.trimmed());
    }
    xmlNodePtr profile =
        AddElement(AddElement(format, QStringLiteral("Profiles")), QStringLiteral("Profile"));
    SetAttr(profile, QStringLiteral("name"), request.ProfileName);
    SetAttr(profile, QStringLiteral("BaseFormat"), containerName);
    xmlNodePtr values = AddElement(profile, QStringLiteral("Values"));
    for (const TCustomOption& option : request.Options) {
        xmlNodePtr value = AddElement(values, QStringLiteral("Value"));
        SetAttr(value, QStringLiteral("name"), option.Param->Name);
        SetAttr(value, QStringLiteral("value"), option.Default);
    }

    // The base container's options stand in for the master options a start reads them against:
    // the items kept are among them.
    TVideoSettings made;
    made.Language = &language;
    for (const TCustomOption& option : request.Options) {
        // Clones, so that the temporary catalogue owns its options. They keep pointing at the
        // categories of the real catalogue, which outlive it.
        made.Params.Add(option.Param->Clone());
    }
    TCatalogueReader reader(made, language);
    reader.SetDocumentName(path);
    reader.LoadOutputFormats(part.Root());
    reader.LoadFormats(part.Root(), true);
    // The reader drops a profile whose container it cannot find without throwing, so the counts
    // show whether everything came through. This is still before the user's document is changed.
    if (made.OutputFormats.Count() != 1 || made.Formats.Count() != 1 ||
        made.Formats[0].Count() != 1) {
        throw ECatalogueError(QStringLiteral("The new profile cannot be made."));
    }

    // A node belongs to its document, so deep copies are made for the opened one; the final 1 asks
    // for attributes and children as well.
    xmlNodePtr containerCopy = xmlDocCopyNode(container, opened.Document.Doc(), 1);
    xmlNodePtr formatCopy = xmlDocCopyNode(format, opened.Document.Doc(), 1);
    if (containerCopy == nullptr || formatCopy == nullptr) {
        // Neither copy is linked into a tree yet, so both are freed by hand. xmlFreeNode accepts
        // null, which covers the one that failed.
        xmlFreeNode(containerCopy);
        xmlFreeNode(formatCopy);
        throw ECatalogueError(QStringLiteral("Out of memory."));
    }
    // From here the opened document owns the copies and frees them with its tree.
    xmlAddChild(opened.OutputFormats, containerCopy);
    xmlAddChild(opened.Formats, formatCopy);
    SaveDocument(opened, path);
    Log(QStringLiteral("Custom profile \"%1\" of format \"%2\" saved")
            .arg(request.ProfileName, request.FormatName));

    // Saved: now the catalogue.
    settings_.OutputFormats.Add(made.OutputFormats.Extract(made.OutputFormats.At(0)));
    // The profile's BaseFormat still points at the container just handed over: the object itself
    // changed owner and was not copied.
    TVideoFormat* madeFormat = made.Formats.At(0);
    if (existing == nullptr) {
        return settings_.Formats.Add(made.Formats.Extract(madeFormat))->At(0);
    }
    // Only the profile moves. AddProfile points it at the existing format, and the temporary
    // format around it is destroyed with the temporary catalogue.
    TVideoProfile* added = existing->AddProfile(madeFormat->Extract(madeFormat->At(0)));
    // A format that has a default keeps it, together with the user's selection; only one without a
    // default takes the new profile for both.
    if (existing->DefaultProfile == nullptr) {
        existing->DefaultProfile = added;
        existing->SelectedProfile = added;
    }
    return added;
}

void TCustomFormatsEditor::DeleteFormat(TVideoFormat* format) {
    CheckInCatalogue(settings_, format);
    std::vector<TVideoProfile*> profiles;
    for (TVideoProfile& profile : *format) {
        // One shipped profile is enough to refuse. A shipped format to which the user added
        // profiles can lose those through DeleteProfile, but not be deleted as a whole.
        if (!profile.IsCustom) {
            throw ECatalogueError(
                QStringLiteral("The format \"%1\" is not a custom format.").arg(format->Name));
        }
        profiles.push_back(&profile);
    }

    const QString path = DocumentPath();
    TOpenedDocument opened = OpenDocument(path);
    QStringList containerNames;
    bool found = false;
    const std::vector<xmlNodePtr> elements =
        ChildElements(opened.Formats, QStringLiteral("format"));
    // The search does not stop at a match, because a format has one element for each profile added
    // to it. If one were left, the format would be back at the next start.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        if (SameTextAscii(GetAttr(*it, QStringLiteral("name")), format->Name)) {
            // Read before the element is freed in the next step.
            containerNames.append(ProfileBaseFormats(*it));
            RemoveNode(*it);
            found = true;
        }
    }
    // Thrown before SaveDocument, so the file on disk is unchanged.
    if (!found) {
        throw ECatalogueError(
            QStringLiteral("The format \"%1\" is not in the file \"%2\". Nothing was changed.")
                .arg(format->Name, path));
    }
    const QStringList removed = RemoveUnusedContainers(opened, containerNames);
    SaveDocument(opened, path);
    Log(QStringLiteral("Custom format \"%1\" deleted").arg(format->Name));

    // The order matters from here on. The containers are read from the profiles and the settings
    // keys from the format, so both come before the format is destroyed; the containers go last,
    // when its profiles no longer count as users.
    const std::vector<const TOutputFormat*> containers = ContainersOf(profiles, removed);
    DeleteAllFormatValues(settings_, *format);
    RemoveFormatFromCatalogue(settings_, format);
    RemoveUnusedFromCatalogue(settings_, containers);
}

void TCustomFormatsEditor::DeleteProfile(TVideoFormat* format, const QString& profileName) {
    CheckInCatalogue(settings_, format);
    const TXMLLanguage& language =
        settings_.Language != nullptr ? *settings_.Language : XMLLanguage();
    std::vector<TVideoProfile*> victims;
    QStringList victimNames;
    // Merged elements can give a format several profiles of the same name, and all custom ones
    // among them go. A shipped profile of that name stays.
    for (TVideoProfile& profile : *format) {
        if (profile.IsCustom && SameTextAscii(profile.Name, profileName)) {
            victims.push_back(&profile);
            victimNames.append(profile.Name);
        }
    }
    if (victims.empty()) {
        throw ECatalogueError(QStringLiteral("The format \"%1\" has no custom profile \"%2\".")
                                  .arg(format->Name, profileName));
    }
    // True when no other profile would remain: with three profiles and two victims the format
    // stays, with two of two it goes as a whole.
    const bool formatGoes = static_cast<int>(victims.size()) == format->Count();

    const QString path = DocumentPath();
    TOpenedDocument opened = OpenDocument(path);
    QStringList containerNames;
    bool found = false;
    const std::vector<xmlNodePtr> elements =
        ChildElements(opened.Formats, QStringLiteral("format"));
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        xmlNodePtr element = *it;
        // Every element of the format's name is looked at, since its profiles may be spread over
        // several.
        if (!SameTextAscii(GetAttr(element, QStringLiteral("name")), format->Name)) {
            continue;
        }
        xmlNodePtr profilesNode = FindNode(element, QStringLiteral("Profiles"));
        bool removedHere = false;
        const std::vector<xmlNodePtr> profiles =
            ChildElements(profilesNode, QStringLiteral("profile"));
        for (auto p = profiles.rbegin(); p != profiles.rend(); ++p) {
            // Profile names are compared as the catalogue holds them: expanded.
            const QString name = language.ExpandTextReferences(GetAttr(*p, QStringLiteral("name")));
            if (SameTextAscii(name, profileName)) {
                // The container's name is taken while the node still exists.
                containerNames.append(GetAttr(*p, QStringLiteral("BaseFormat")));
                RemoveNode(*p);
                removedHere = true;
                found = true;
            }
        }
        // A format that goes loses every element, so it does not come back without profiles.
        if (formatGoes ||
            (removedHere && ChildElements(profilesNode, QStringLiteral("profile")).empty())) {
            // Adds the containers of the profiles still in the element, such as ones the reader
            // dropped for an unknown container; those removed above are listed already.
            containerNames.append(ProfileBaseFormats(element));
            RemoveNode(element);
        }
    }
    if (!found) {
        throw ECatalogueError(QStringLiteral("The profile \"%1\" of format \"%2\" is not in the "
                                             "file \"%3\". Nothing was changed.")
                                  .arg(profileName, format->Name, path));
    }
    const QStringList removed = RemoveUnusedContainers(opened, containerNames);
    SaveDocument(opened, path);
    Log(QStringLiteral("Custom profile \"%1\" of format \"%2\" deleted")
            .arg(profileName, format->Name));

    // Must come before the profiles are removed below, since it reads their BaseFormat.
    const std::vector<const TOutputFormat*> containers = ContainersOf(victims, removed);
    if (formatGoes) {
        DeleteAllFormatValues(settings_, *format);
        RemoveFormatFromCatalogue(settings_, format);
    } else {
        // Done while the victims are still in the format. The names are those held by the
        // catalogue, which the settings keys are built from.
        DeleteProfilesValues(settings_, *format, victimNames);
        // The default and the selected profile stay unless they went.
        const auto goes = [&victims](const TVideoProfile* profile) {
            // A null pointer counts as going, so a format without a default or selected profile
            // gets one here.
            return profile == nullptr ||
                   std::find(victims.cbegin(), victims.cend(), profile) != victims.cend();
        };
        // Both answers are needed before the removal, as the pointers to the victims no longer
        // refer to living profiles afterwards.
        const bool defaultGoes = goes(format->DefaultProfile);
        const bool selectedGoes = goes(format->SelectedProfile);
        for (const TVideoProfile* victim : victims) {
            format->Remove(victim);
        }
        if (defaultGoes) {
            // At least one profile is left, because a format that loses its last one took the
            // other branch.
            format->DefaultProfile = format->At(0);
        }
        if (selectedGoes) {
            // Uses the default as just settled. With profiles A, B and C, default A and selected
            // B, deleting A makes B the default and leaves B selected; deleting B instead moves
            // the selection to A.
            format->SelectedProfile = format->DefaultProfile;
        }
    }
    // Comes after both branches, when the deleted profiles have left the catalogue and no longer
    // count as users of their containers.
    RemoveUnusedFromCatalogue(settings_, containers);
}
