#include "platform/gtk/fontconfig_fonts.h"

#include <fontconfig/fontconfig.h>

#include <optional>

namespace paperlark {

namespace {

std::vector<std::string> font_strings(FcPattern* font, const char* object) {
  std::vector<std::string> out;
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(font, object, i, &value) == FcResultMatch; ++i)
    out.emplace_back(reinterpret_cast<const char*>(value));
  return out;
}

// The full name that carries the style the family-name stripping removes.
// A font may list several (a PostScript name such as "NimbusRoman-Bold"
// beside "Nimbus Roman Bold"): the one that begins with a family name of
// the font is preferred, then the first; a font without any is known by
// its family.
std::optional<std::string> font_full_name(FcPattern* font) {
  std::vector<std::string> full = font_strings(font, FC_FULLNAME);
  std::vector<std::string> families = font_strings(font, FC_FAMILY);
  for (const std::string& name : full)
    for (const std::string& family : families)
      if (name == family || name.starts_with(family + " ")) return name;
  if (!full.empty()) return full.front();
  if (!families.empty()) return families.front();
  return std::nullopt;
}

}  // namespace

std::vector<std::string> fontconfig_full_names() {
  std::vector<std::string> names;
  if (!FcInit()) return names;
  FcInitBringUptoDate();
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FULLNAME, FC_FAMILY, nullptr);
  FcFontSet* fonts = (pattern && objects) ? FcFontList(nullptr, pattern, objects) : nullptr;
  if (fonts != nullptr) {
    for (int i = 0; i < fonts->nfont; ++i) {
      if (std::optional<std::string> name = font_full_name(fonts->fonts[i])) names.push_back(std::move(*name));
    }
    FcFontSetDestroy(fonts);
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  return names;
}

}  // namespace paperlark
