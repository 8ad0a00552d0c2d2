#pragma once
// The texts the core composes for the window (captions, refusals, health
// lines) are written in Chinese and shown in the window's language. The
// core has no Qt, so it asks through this hook: the window installs its
// translator at start; without one (tests, fuzzing) a text stays as written.
// Only what is shown goes through here: files, frames and the log keep
// their Chinese texts in every language.

#include <initializer_list>
#include <string>
#include <string_view>

// Marks a text in a table for the translation tools, which take
// QN_TEXT_NOOP as they take QT_TRANSLATE_NOOP; the table keeps the text
// as written and UiText translates it where it is shown.
#define QN_TEXT_NOOP(context, text) text

namespace qn {

using TextTranslator = std::string (*)(const char* context, const char* source);

// Installs the translator for every later UiText; nullptr goes back to the
// texts as written. Set once at start, before any other thread runs.
void SetTextTranslator(TextTranslator translator);

// `source` in the window's language.
std::string UiText(const char* context, const char* source);

// `pattern` with %1 to %9 replaced by args in order, so that a translation
// may place the parts where its language needs them.
std::string TextArg(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace qn
