/*
 * Translates texts through one process-wide function pointer and fills numbered placeholders in
 * the result.
 */
#include "catalogue/ui_text.h"

#include <vector>

namespace qn {

namespace {

TextTranslator gTranslator = nullptr;

}  // namespace

void SetTextTranslator(TextTranslator translator) {
    gTranslator = translator;
}

std::string UiText(const char* context, const char* source) {
    return gTranslator ? gTranslator(context, source) : std::string(source);
}

std::string TextArg(std::string_view pattern, std::initializer_list<std::string_view> args) {
    const std::vector<std::string_view> parts(args);
    std::string out;
    out.reserve(pattern.size() + 16);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // One digit is read, so %10 is %1 followed by a 0.
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const auto n = static_cast<std::size_t>(pattern[i + 1] - '1');
            // A placeholder without an argument stays as written. Inserted text is not scanned
            // again, so a %2 inside an argument survives.
            if (n < parts.size()) {
                out += parts[n];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace qn
