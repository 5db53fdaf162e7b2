// Checks that Windows programs carry the program's icon as a resource, as
// Explorer, the Start menu and the uninstall entry read it:
//   icon_check ICON.ico FILE...
// For each file, its first icon group (the one shown for it) must hold each
// image of ICON.ico byte for byte, and load at each of its sizes. Prints one
// line per file; exit code 1 when a file lacks the icon, 2 on bad arguments.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Image {
    int size;  // 256 for the 0 an icon directory writes
    std::vector<std::uint8_t> bytes;
    bool operator==(const Image&) const = default;
};

std::uint32_t At(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

int Side(std::uint8_t stored) {
    return stored == 0 ? 256 : stored;
}

bool ReadIco(const wchar_t* path, std::vector<Image>& images) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    if (file.size() < 6 || At(&file[2], 2) != 1) return false;
    const std::uint32_t count = At(&file[4], 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (file.size() < 6 + 16 * (i + 1)) return false;
        const std::uint8_t* entry = &file[6 + 16 * i];
        const std::uint32_t size = At(entry + 8, 4), offset = At(entry + 12, 4);
        if (offset + size > file.size()) return false;
        images.push_back({Side(entry[0]), {file.begin() + offset, file.begin() + offset + size}});
    }
    return !images.empty();
}

BOOL CALLBACK FirstGroup(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
    auto* first = reinterpret_cast<std::wstring*>(param);
    *first =
        IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : name;
    return FALSE;
}

const std::uint8_t* Resource(HMODULE module, LPCWSTR name, LPCWSTR type, DWORD& size) {
    HRSRC found = FindResourceW(module, name, type);
    if (!found) return nullptr;
    size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    return loaded ? static_cast<const std::uint8_t*>(LockResource(loaded)) : nullptr;
}

// The images of the first icon group, or why there are none.
std::string GroupImages(HMODULE module, std::wstring& group, std::vector<Image>& images) {
    EnumResourceNamesW(module, RT_GROUP_ICON, &FirstGroup, reinterpret_cast<LONG_PTR>(&group));
    if (group.empty()) return "no icon at all";
    DWORD size = 0;
    const std::uint8_t* dir = Resource(module, group.c_str(), RT_GROUP_ICON, size);
    if (!dir || size < 6) return "an unreadable icon group";
    const std::uint32_t count = At(dir + 4, 2);
    for (std::uint32_t i = 0; i < count && 6 + 14 * (i + 1) <= size; ++i) {
        const std::uint8_t* entry = dir + 6 + 14 * i;
        DWORD bytes = 0;
        const std::uint8_t* image =
            Resource(module, MAKEINTRESOURCEW(At(entry + 12, 2)), RT_ICON, bytes);
        if (!image) return "an icon group whose image is missing";
        images.push_back({Side(entry[0]), {image, image + bytes}});
    }
    return {};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fputs("usage: icon_check ICON.ico FILE...\n", stderr);
        return 2;
    }
    std::vector<Image> want;
    if (!ReadIco(argv[1], want)) {
        std::fprintf(stderr, "icon_check: %ls is no icon file\n", argv[1]);
        return 2;
    }
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        HMODULE module = LoadLibraryExW(argv[i], nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        std::wstring group;
        std::vector<Image> have;
        std::string why = module ? GroupImages(module, group, have) : "not a program file";
        for (const Image& image : want) {
            if (!why.empty()) break;
            bool found = false;
            for (const Image& h : have) found = found || h == image;
            if (!found)
                why =
                    "no image of " + std::to_string(image.size) + " pixels as the icon file has it";
            HANDLE loaded =
                LoadImageW(module, group.c_str(), IMAGE_ICON, image.size, image.size, 0);
            if (!loaded && why.empty())
                why = "no icon of " + std::to_string(image.size) + " pixels loads";
            if (loaded) DestroyIcon(static_cast<HICON>(loaded));
        }
        if (module) FreeLibrary(module);
        if (why.empty()) {
            std::printf("%ls: icon %ls:", argv[i], group.c_str());
            for (const Image& image : want) std::printf(" %d", image.size);
            std::printf("\n");
        } else {
            std::printf("%ls: %s\n", argv[i], why.c_str());
            failed = 1;
        }
    }
    return failed;
}
