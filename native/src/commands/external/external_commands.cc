/*
 * Carries out the desktop-integration commands. Each path argument is first checked through the
 * path broker: authorize_existing for paths the page already holds, grant_existing for files the
 * program reads off the clipboard or finds itself. The checked path then goes to DesktopServices,
 * and desktop_call turns that object's exceptions into command failures. The rules themselves
 * (which links may leave, DIB to BMP, family names, natural order) come from external_rules, so
 * this code only gathers input and hands back results. register_external_commands binds each
 * contract command to one function here, and broker_of and desktop_of fail the command when the
 * context lacks what it needs.
 */
#include "commands/external/external_commands.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>

#include "app_state.h"
#include "commands/external/external_rules.h"
#include "commands/relative_assets.h"
#include "contract/host_contract.h"
#include "desktop_services.h"
#include "document_format.h"
#include "path_broker.h"

namespace fs = std::filesystem;

namespace paperlark {

namespace {

// Turns an errno value into its portable message and fails the command with it; never returns.
[[noreturn]] void fail_errno(int err) { fail(std::error_code(err, std::generic_category()).message()); }

// A NUL byte would cut the path short on its way to the kernel.
void refuse_nul(const std::string& path) {
  if (path.find('\0') != std::string::npos) fail(std::make_error_code(std::errc::invalid_argument).message());
}

// Refuses embedded NULs before the broker sees the path, then returns the broker's display path
// for a path it already granted; a refusal by the broker propagates as the command's failure.
std::string authorized(PathBroker& broker, const std::string& path) {
  refuse_nul(path);
  return broker.authorize_existing(path);
}

// Runs a desktop call; its failure becomes the command's message.
template <typename Action>
void desktop_call(Action action) {
  // Only std::exception is caught and converted; anything else thrown passes through unchanged.
  try {
    action();
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

// ICU decodes the bytes as UTF-8 and encodes them again, so ill-formed sequences come out replaced
// rather than passed on.
std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())))
      .toUTF8String(out);
  return out;
}

// Writes `bytes` to a new file named after the current time in
// nanoseconds; never replaces an existing file.
fs::path write_clipboard_image(const fs::path& folder, const std::string& bytes) {
  std::error_code ec;
  // The folder is created with its parents; a folder that already exists is not an error.
  fs::create_directories(folder, ec);
  if (ec) fail(ec.message());
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  // On a name clash the nanosecond count is raised by one and tried again, so two images taken in
  // the same nanosecond become e.g. clipboard-1000.bmp and clipboard-1001.bmp.
  for (;; ++nanos) {
    fs::path file = folder / ("clipboard-" + std::to_string(nanos) + ".bmp");
    // O_EXCL makes the open fail with EEXIST instead of truncating an existing file; mode 0600
    // leaves the image to its owner.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      fail_errno(errno);
    }
    std::size_t done = 0;
    // write may store fewer bytes than asked, so the loop resumes from `done` until every byte is
    // written; EINTR only retries.
    while (done < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // errno is saved before close and remove can change it, and the partly written file is
        // removed before failing.
        int err = errno;
        ::close(fd);
        fs::remove(file, ec);
        fail_errno(err);
      }
      done += static_cast<std::size_t>(n);
    }
    // A failing close counts as a failed write too, so the file is removed.
    if (::close(fd) != 0) {
      int err = errno;
      fs::remove(file, ec);
      fail_errno(err);
    }
    return file;
  }
}

// Collects every value of one fontconfig string property, from index 0 up, until the lookup stops
// matching; the strings belong to the pattern, so they are copied out.
std::vector<std::string> font_strings(FcPattern* font, const char* object) {
  std::vector<std::string> out;
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(font, object, i, &value) == FcResultMatch; ++i)
    out.emplace_back(reinterpret_cast<const char*>(value));
  return out;
}

// The full name that carries the style the stripping removes. A font may
// list several (a PostScript name such as "NimbusRoman-Bold" beside
// "Nimbus Roman Bold"): the one that begins with a family name of the font
// is preferred, then the first; a font without any is known by its family.
std::optional<std::string> font_full_name(FcPattern* font) {
  std::vector<std::string> full = font_strings(font, FC_FULLNAME);
  std::vector<std::string> families = font_strings(font, FC_FAMILY);
  // Example: full names "NimbusRoman-Bold" and "Nimbus Roman Bold" with family "Nimbus Roman" give
  // the second, because only it equals the family or starts with the family plus a space.
  for (const std::string& name : full)
    for (const std::string& family : families)
      if (name == family || name.starts_with(family + " ")) return name;
  if (!full.empty()) return full.front();
  if (!families.empty()) return families.front();
  return std::nullopt;
}

PathBroker& broker_of(CommandContext& context) {
  // Commands that touch paths need the application state; without it the command fails instead of
  // dereferencing null.
  if (context.state == nullptr) fail("state not managed: PathBroker");
  return context.state->broker;
}

DesktopServices& desktop_of(CommandContext& context) {
  if (context.desktop == nullptr) fail("desktop integration is not available");
  return *context.desktop;
}

}  // namespace

fs::path clipboard_image_folder() {
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  // Falls back to /tmp when the system temporary folder cannot be determined.
  if (ec) temp = "/tmp";
  return temp / "paperlark-clipboard";
}

void open_external(DesktopServices& desktop, const std::string& url) {
  // Only links external_link_target accepts reach the desktop, and the trimmed address it returns
  // is what gets opened, not the raw text.
  std::optional<std::string> target = external_link_target(url);
  if (!target) fail(kExternalLinkBlocked);
  desktop_call([&] { desktop.open_uri(*target); });
}

void reveal_in_file_explorer(PathBroker& broker, DesktopServices& desktop, const std::string& path) {
  std::string display = authorized(broker, path);
  desktop_call([&] { desktop.show_item(display); });
}

void edit_image_external(PathBroker& broker, DesktopServices& desktop, const std::string& path) {
  std::string display = authorized(broker, path);
  desktop_call([&] { desktop.launch_image_editor(display); });
}

// Tries the clipboard's forms in a fixed order, file list, then bitmap, then text, and answers
// with the first that yields anything.
Json read_clipboard_content(PathBroker& broker, DesktopServices& desktop, const fs::path& image_folder) {
  std::vector<std::string> files;
  desktop_call([&] { files = desktop.clipboard_files(); });
  Json granted = Json::array();
  for (const std::string& file : files) {
    // A path holding a NUL is skipped, since the broker could not check it whole.
    if (file.find('\0') != std::string::npos) continue;
    try {
      granted.push_back(broker.grant_existing(file));
    } catch (const std::exception&) {
      // Folders and files that have gone are left out.
    }
  }
  // When every listed file was dropped, the clipboard falls through to the bitmap and text forms.
  if (!granted.empty()) return {{"kind", "files"}, {"paths", granted}};

  std::optional<std::string> dib;
  desktop_call([&] { dib = desktop.clipboard_bitmap(); });
  if (dib && !dib->empty()) {
    // A bitmap that bmp_from_dib rejects is passed over, leaving the text form to answer.
    if (std::optional<std::string> bmp = bmp_from_dib(*dib)) {
      fs::path file = write_clipboard_image(image_folder, *bmp);
      // The written file is granted so the page can open it by the returned path.
      return {{"kind", "image"}, {"path", broker.grant_existing(file.string())}};
    }
  }

  std::optional<std::string> text;
  desktop_call([&] { text = desktop.clipboard_text(); });
  if (text) {
    std::string_view up_to_nul(*text);
    // Text is cut at its first NUL; when there is none, find gives npos and the whole text is
    // kept.
    up_to_nul = up_to_nul.substr(0, up_to_nul.find('\0'));
    if (!up_to_nul.empty()) return {{"kind", "text"}, {"text", utf8_lossy(up_to_nul)}};
  }
  return {{"kind", "empty"}};
}

std::vector<std::string> list_system_fonts() {
  std::vector<std::string> names;
  // The program's default configuration, loaded once and brought up to
  // date when fonts were installed or removed since.
  if (!FcInit()) return {};
  FcInitBringUptoDate();
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FULLNAME, FC_FAMILY, nullptr);
  // An empty pattern matches every installed font, and the object set limits each result to its
  // full names and families; if either could not be created, nothing is listed.
  FcFontSet* fonts = (pattern && objects) ? FcFontList(nullptr, pattern, objects) : nullptr;
  if (fonts != nullptr) {
    for (int i = 0; i < fonts->nfont; ++i) {
      if (std::optional<std::string> name = font_full_name(fonts->fonts[i])) names.push_back(std::move(*name));
    }
    // Each fontconfig object made here is destroyed here, the font set after its names have been
    // copied out.
    FcFontSetDestroy(fonts);
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  // Names are made well-formed UTF-8 before font_families strips styles and lower-cases them.
  for (std::string& name : names) name = utf8_lossy(name);
  return font_families(names);
}

std::vector<std::string> list_sibling_images(PathBroker& broker, const std::string& path) {
  // The folder is resolved with canonical, and each image must lie inside it, so a link in the
  // folder cannot draw in files from elsewhere; a path that is its own parent is refused.
  fs::path display = authorized(broker, path);
  fs::path parent = display.parent_path();
  if (parent.empty() || parent == display) fail("image has no parent directory");
  std::error_code ec;
  fs::path folder = fs::canonical(parent, ec);
  if (ec) fail(ec.message());

  std::vector<std::string> images;
  fs::directory_iterator it(folder, ec);
  if (ec) fail(ec.message());
  // increment with an error code keeps a read failure from throwing; the check at the top of the
  // next round turns it into the command's failure.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) fail(ec.message());
    const fs::path& entry = it->path();
    std::error_code entry_ec;
    // Entries whose type cannot be read are skipped, as are files that document_format does not
    // class as an image.
    if (!fs::is_regular_file(entry, entry_ec) || document_format(entry.string()) != "image") continue;
    fs::path canonical = fs::canonical(entry, entry_ec);
    // An entry whose canonical path fails or lands outside the folder, as a link pointing
    // elsewhere would, is left out.
    if (entry_ec || !lies_within(canonical, folder)) continue;
    images.push_back(canonical.string());
  }
  // Sorting the canonical paths also drops duplicates, e.g. two links that resolve to one file.
  sort_natural_unique(images);

  std::vector<std::string> granted;
  for (const std::string& image : images) {
    try {
      granted.push_back(broker.grant_existing(image));
    } catch (const std::exception&) {
      // An image that vanished meanwhile is left out.
    }
  }
  return granted;
}

void register_external_commands(Dispatcher& dispatcher) {
  // Commands that only open or show something answer null; the clipboard, font and sibling
  // commands answer with their results.
  dispatcher.add(contract::open_external::command([](const Args& a, CommandContext& context) -> Json {
                    open_external(desktop_of(context), a[contract::open_external::kUrl]);
                    return nullptr;
                  }));
  dispatcher.add(contract::reveal_in_file_explorer::command([](const Args& a, CommandContext& context) -> Json {
                    reveal_in_file_explorer(broker_of(context), desktop_of(context),
                        a[contract::reveal_in_file_explorer::kPath]);
                    return nullptr;
                  }));
  dispatcher.add(contract::edit_image_external::command([](const Args& a, CommandContext& context) -> Json {
                    edit_image_external(broker_of(context), desktop_of(context),
                        a[contract::edit_image_external::kPath]);
                    return nullptr;
                  }));
  dispatcher.add(contract::read_clipboard_content::command([](const Args&, CommandContext& context) -> Json {
                    return read_clipboard_content(broker_of(context), desktop_of(context), clipboard_image_folder());
                  }));
  dispatcher.add(
      contract::list_system_fonts::command([](const Args&, CommandContext&) -> Json { return list_system_fonts(); }));
  dispatcher.add(contract::list_sibling_images::command([](const Args& a, CommandContext& context) -> Json {
                    return list_sibling_images(broker_of(context), a[contract::list_sibling_images::kPath]);
                  }));
}

}  // namespace paperlark
