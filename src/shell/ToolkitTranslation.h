#pragma once

#include <QString>

// Qt's own texts (the buttons of message boxes, key names beside menu commands, the file dialogs)
// follow the program's language: the toolkit's translation for the language whose English name is
// the language key ("German", "Chinese") is installed in place of the one before. English, a key
// that names no language, or a system without the toolkit's translations leaves Qt's English
// texts. False when no translation is installed.
bool FollowLanguageWithToolkitTexts(const QString& languageKey);
