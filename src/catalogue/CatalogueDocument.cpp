/*
 * Turns a parsed catalogue tree into the categories, params, output formats and formats of one
 * settings object. Each step looks up what earlier ones stored: params find their category, output
 * formats copy from the master params, and profiles find their base format among the output
 * formats. The loaders therefore have to run in that order. An unknown param or item name is
 * passed over, an unknown base format ends the profile list, and a picture that cannot be read
 * raises an error. A stop request is polled between elements and leaves by exception.
 */
#include "catalogue/CatalogueDocument.h"

#include "catalogue/CatalogueErrors.h"
#include "catalogue/ImgData.h"
#include "catalogue/VideoSettings.h"
#include "support/DebugLog.h"
#include "support/StringUtils.h"
#include "support/XmlLanguage.h"

namespace {

// Calls the function for every element child of the node whose name matches, in document order.
template <typename Fn> void ForEachChild(xmlNodePtr node, const QString& name, Fn fn) {
    // A null node is allowed so that callers can pass the result of FindNode straight in: a
    // missing section then simply loads nothing.
    if (node == nullptr) {
        return;
    }
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (IsElement(child) && SameTextAscii(NodeName(child), name)) {
            fn(child);
        }
    }
}

bool IsBlankText(xmlNodePtr node) {
    return (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) &&
           TrimControl(NodeText(node)).isEmpty();
}

// True when the element has child nodes; white space between elements does not count.
bool HasChildNodes(xmlNodePtr node) {
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        // Only text and CDATA can be blank, so a comment inside an element counts as a child.
        if (!IsBlankText(child)) {
            return true;
        }
    }
    return false;
}

} // namespace

TCatalogueReader::TCatalogueReader(TVideoSettings& settings, const TXMLLanguage& language)
    : settings_(settings), language_(language), formats_(settings.Formats, TFormatName{}),
      containers_(settings.OutputFormats, TContainerName{}) {}

// The callback may be unset, so it is tested before the call. The exception leaves entries already
// added in the settings, while the one being built is still owned by its loader and is discarded.
void TCatalogueReader::CheckStop() const {
    if (settings_.StopRequested && settings_.StopRequested()) {
        throw ELoadStopped();
    }
}

QString TCatalogueReader::Expand(const QString& text) const {
    return language_.ExpandTextReferences(text);
}

void TCatalogueReader::LoadCategories(xmlNodePtr root) {
    ForEachChild(FindNode(root, QStringLiteral("Categories")), QStringLiteral("category"),
                 [this](xmlNodePtr node) {
                     CheckStop();
                     auto category = std::make_unique<TCategory>();
                     category->Name = GetAttr(node, QStringLiteral("Name"));
                     category->DisplayName = Expand(GetAttr(node, QStringLiteral("DisplayName")));
                     settings_.Categories.Add(std::move(category));
                 });
}

void TCatalogueReader::LoadParams(xmlNodePtr root) {
    ForEachChild(
        FindNode(root, QStringLiteral("Params")), QStringLiteral("param"), [this](xmlNodePtr node) {
            CheckStop();
            xmlNodePtr items = FindNode(node, QStringLiteral("Items"));
            // A param without an Items element is left out entirely, so output formats that name
            // it later will not find it.
            if (items == nullptr) {
                return;
            }
            auto param = std::make_unique<TParam>();
            param->Name = GetAttr(node, QStringLiteral("name"));
            // The name serves as the default here and for the category below, so it has to be set
            // first. A param named "Bitrate" with no Category attribute is looked up under a
            // category called "Bitrate".
            param->DisplayName = Expand(GetAttr(node, QStringLiteral("DisplayName"), param->Name));
            param->Category = settings_.Categories.FindByName(
                GetAttr(node, QStringLiteral("Category"), param->Name));
            param->ParamType = ParamTypeFromText(
                GetAttr(node, QStringLiteral("ParamType"), QStringLiteral("dropdown")));
            ForEachChild(items, QStringLiteral("item"), [this, &param](xmlNodePtr el) {
                auto item = std::make_unique<TParamItem>();
                item->Name = GetAttr(el, QStringLiteral("name"));
                item->DisplayName = Expand(GetAttr(el, QStringLiteral("DisplayName"), item->Name));
                item->Value = GetAttr(el, QStringLiteral("value"));
                param->Add(std::move(item));
            });
            settings_.Params.Add(std::move(param));
        });
}

void TCatalogueReader::LoadOutputFormats(xmlNodePtr root) {
    ForEachChild(
        FindNode(root, QStringLiteral("OutputFormats")), QStringLiteral("outputformat"),
        [this](xmlNodePtr node) {
            CheckStop();
            xmlNodePtr params = FindNode(node, QStringLiteral("Params"));
            // Without Params the output format is not added, and a profile based on it then counts
            // as having an unknown base format.
            if (params == nullptr) {
                return;
            }
            auto container = std::make_unique<TOutputFormat>();
            container->Name = GetAttr(node, QStringLiteral("name"));
            container->DisplayName =
                Expand(GetAttr(node, QStringLiteral("DisplayName"), container->Name));
            container->Extension = GetAttr(node, QStringLiteral("Extension"));
            ForEachChild(params, QStringLiteral("param"), [this, &container](xmlNodePtr el) {
                const QString name = GetAttr(el, QStringLiteral("name"));
                // A bare param element takes the whole master param, while one with children takes
                // just the items it lists. With a master of 5 items, the bare form gives 5 and a
                // list naming two of them gives 2.
                if (HasChildNodes(el)) {
                    LoadOutputFormatParam(FindNode(el, QStringLiteral("Items")), *container, name);
                } else if (const TParam* master = settings_.Params.FindByName(name)) {
                    // The output format gets its own copy, and profile values later point to that
                    // copy rather than to the master.
                    container->Add(master->Clone());
                }
            });
            settings_.OutputFormats.Add(std::move(container));
        });
}

void TCatalogueReader::LoadOutputFormatParam(xmlNodePtr items, TOutputFormat& container,
                                             const QString& name) {
    const TParam* master = settings_.Params.FindByName(name);
    if (master == nullptr) {
        return;
    }
    auto param = std::make_unique<TParam>();
    param->Name = master->Name;
    param->DisplayName = master->DisplayName;
    param->Category = master->Category;
    param->ParamType = master->ParamType;
    ForEachChild(items, QStringLiteral("item"), [master, &param](xmlNodePtr el) {
        // The element supplies only the name; display name and value come from the master's item.
        // Names the master lacks are dropped, and the items keep the order of this list, not the
        // master's.
        if (const TParamItem* item = master->FindItem(GetAttr(el, QStringLiteral("name")))) {
            param->Add(item->Clone());
        }
    });
    container.Add(std::move(param));
}

void TCatalogueReader::LoadFormats(xmlNodePtr root, bool custom) {
    ForEachChild(FindNode(root, QStringLiteral("Formats")), QStringLiteral("format"),
                 [this, custom](xmlNodePtr node) {
                     CheckStop();
                     const QString name = GetAttr(node, QStringLiteral("name"));
                     std::unique_ptr<TVideoFormat> created;
                     TVideoFormat* format = formats_.Find(name);
                     // A name already known extends the existing format, for example with custom
                     // profiles. Its category, brand and default inclusion stay as first read.
                     if (format == nullptr) {
                         created = std::make_unique<TVideoFormat>();
                         format = created.get();
                         format->Name = name;
                         format->Category = GetAttr(node, QStringLiteral("Category"));
                         format->Brand = Expand(GetAttr(node, QStringLiteral("Brand")));
                         // Only the word "true", in upper or lower case, counts; "1" or "yes"
                         // gives false.
                         format->IncludedByDefault =
                             AsciiLower(GetAttr(node, QStringLiteral("IncludedByDefault"),
                                                QStringLiteral("false"))) == QLatin1String("true");
                         format->Selected = format->IncludedByDefault;
                     }
                     if (xmlNodePtr picture = FindNode(node, QStringLiteral("ImgData"))) {
                         LoadPicture(picture, *format);
                     }
                     // A custom format keeps the words its maker wrote about it.
                     if (xmlNodePtr about = FindNode(node, QStringLiteral("Description"))) {
                         if (const QString text = NodeText(about).trimmed(); !text.isEmpty()) {
                             format->Description = text;
                         }
                     }
                     LoadProfiles(FindNode(node, QStringLiteral("Profiles")), *format, custom);
                     // This also runs for an existing format, so another element of the same name
                     // puts its selection back to the first profile.
                     if (!format->IsEmpty()) {
                         format->DefaultProfile = format->At(0);
                         format->SelectedProfile = format->At(0);
                     }
                     // A new format is added last, so a stop or a bad picture part way through
                     // leaves no half-read format in the list. One without profiles is still
                     // added.
                     if (created) {
                         settings_.Formats.Add(std::move(created));
                     }
                 });
}

void TCatalogueReader::LoadProfiles(xmlNodePtr profiles, TVideoFormat& format, bool custom) {
    if (profiles == nullptr) {
        return;
    }
    // A plain loop instead of ForEachChild, because an unknown base format must end the whole list
    // and a return from a callback would end just one element.
    for (xmlNodePtr node = profiles->children; node != nullptr; node = node->next) {
        if (!IsElement(node) || !SameTextAscii(NodeName(node), QStringLiteral("profile"))) {
            continue;
        }
        CheckStop();
        auto profile = std::make_unique<TVideoProfile>();
        profile->Name = Expand(GetAttr(node, QStringLiteral("name")));
        profile->BaseFormat = containers_.Find(GetAttr(node, QStringLiteral("BaseFormat")));
        profile->IsCustom = custom;
        // If the second of four profiles has an unknown base format, only the first is kept.
        if (profile->BaseFormat == nullptr) {
            LogFmt(QStringLiteral("Profile \"%s\" of format \"%s\": unknown base format; the "
                                  "profiles after it are not read"),
                   {profile->Name, format.Name});
            return;
        }
        ForEachChild(FindNode(node, QStringLiteral("Values")), QStringLiteral("value"),
                     [&profile](xmlNodePtr el) {
                         // Looked up in the base format, not in the master params, so a profile
                         // can set only what its output format offers.
                         TParam* param =
                             profile->BaseFormat->FindParam(GetAttr(el, QStringLiteral("name")));
                         if (param == nullptr) {
                             return;
                         }
                         auto value = std::make_unique<TParamWithValue>();
                         value->Param = param;
                         // The item may be missing from the param, so both the default and the
                         // current value can be null.
                         value->DefaultValue =
                             param->FindItem(GetAttr(el, QStringLiteral("value")));
                         value->Value = value->DefaultValue;
                         profile->Add(std::move(value));
                     });
        format.AddProfile(std::move(profile));
    }
}

void TCatalogueReader::LoadPicture(xmlNodePtr imgData, TVideoFormat& format) const {
    const QString text = NodeText(imgData);
    if (TrimControl(text).isEmpty()) {
        return; // an empty or blank element carries no picture and leaves the current one
    }
    try {
        format.Picture = TFormatPicture::FromImgData(text);
    } catch (const TError& error) {
        // Adds the document, the format and the line of the element, which the picture decoder
        // does not get to see.
        throw ECatalogueError(QStringLiteral("%1: picture of format \"%2\": %3 (line %4)")
                                  .arg(documentName_, format.Name, error.Message())
                                  .arg(xmlGetLineNo(imgData)));
    }
}

// The two empty sections carry the names that LoadOutputFormats and LoadFormats look for, so the
// new document can be read like any other and simply adds nothing.
TXmlDocument EmptyCustomFormatsDocument() {
    TXmlDocument document = TXmlDocument::Create(QStringLiteral("CustomFormats"));
    AddElement(document.Root(), QStringLiteral("OutputFormats"));
    AddElement(document.Root(), QStringLiteral("Formats"));
    return document;
}
