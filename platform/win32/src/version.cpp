#include "win32/version.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr char kSectionName[] = ".qor_version";
// A version block is small; anything larger is not ours.
constexpr std::uint64_t kMaxBlock = 4096;

bool ReadAt(std::ifstream& in, std::uint64_t offset, void* out, std::size_t size) {
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
  return static_cast<std::size_t>(in.gcount()) == size;
}

// The bytes of the version section of an ELF64 file; empty when absent.
std::vector<char> ReadVersionSection(const char* file) {
  std::ifstream in(file, std::ios::binary);
  Elf64_Ehdr header{};
  if (!in || !ReadAt(in, 0, &header, sizeof(header))) return {};
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum) {
    return {};
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(in, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) return {};
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  if (names.sh_size == 0 || names.sh_size > (1u << 24)) return {};
  std::vector<char> table(names.sh_size);
  if (!ReadAt(in, names.sh_offset, table.data(), table.size())) return {};
  table.back() = '\0';
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_name >= table.size() || std::strcmp(&table[section.sh_name], kSectionName) != 0) continue;
    if (section.sh_type == SHT_NOBITS || section.sh_size == 0 || section.sh_size > kMaxBlock) return {};
    std::vector<char> block(section.sh_size);
    if (!ReadAt(in, section.sh_offset, block.data(), block.size())) return {};
    return block;
  }
  return {};
}

}  // namespace

DWORD GetFileVersionInfoSizeA(const char* file, DWORD* handle) {
  if (handle) *handle = 0;
  if (!file) return 0;
  std::vector<char> block = ReadVersionSection(file);
  if (block.size() < sizeof(VS_FIXEDFILEINFO)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoA(const char* file, DWORD, DWORD size, void* data) {
  if (!file || !data) return FALSE;
  std::vector<char> block = ReadVersionSection(file);
  if (block.size() < sizeof(VS_FIXEDFILEINFO) || size < block.size()) {
    SetLastError(block.empty() ? ERROR_RESOURCE_DATA_NOT_FOUND : ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(data, block.data(), block.size());
  return TRUE;
}

BOOL VerQueryValueA(const void* block, const char* sub_block, void** buffer, UINT* length) {
  if (!block || !sub_block || !buffer || !length || std::strcmp(sub_block, "\\") != 0) return FALSE;
  VS_FIXEDFILEINFO info;
  std::memcpy(&info, block, sizeof(info));
  if (info.dwSignature != VS_FFI_SIGNATURE) return FALSE;
  *buffer = const_cast<void*>(block);
  *length = sizeof(VS_FIXEDFILEINFO);
  return TRUE;
}
