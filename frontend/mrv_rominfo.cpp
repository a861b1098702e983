/*
 * Text lines describing the loaded cartridge are built from the fields of Memory and from two
 * bytes of the ROM image, then shown in a list window. The window's constructor asks for the lines
 * once, so an open window keeps showing the cartridge that was loaded when it was built. The
 * licensee line takes two steps: a code is found in the header, then looked up in the publisher
 * table.
 */
#include "frontend/mrv_rominfo.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/memmap.h"
#include "frontend/mrv_list_view.h"

namespace {

// One publisher may stand under several codes, as 0x01 and 0x33 do, so a name can't be turned back
// into its code.
struct Licensee {
  uint8_t code;
  const char *name;
};

// Publishers by licensee code; codes not listed are "Unknown Company" and the code.
const Licensee kLicensees[] = {
    {0x00, "INVALID company"}, {0x01, "Nintendo"}, {0x03, "Imagineer-Zoom"}, {0x05, "Zamuse"},
    {0x06, "Falcom"}, {0x08, "Capcom"}, {0x09, "HOT-B"}, {0x0A, "Jaleco"}, {0x0B, "Coconuts"},
    {0x0C, "Rage Software"}, {0x0E, "Technos"}, {0x0F, "Mebio Software"}, {0x12, "Gremlin Graphics"},
    {0x13, "Electronic Arts"}, {0x15, "COBRA Team"}, {0x16, "Human/Field"}, {0x17, "KOEI"},
    {0x18, "Hudson Soft"}, {0x1A, "Yanoman"}, {0x1C, "Tecmo"}, {0x1E, "Open System"},
    {0x1F, "Virgin Games"}, {0x20, "KSS"}, {0x21, "Sunsoft"}, {0x22, "POW"}, {0x23, "Micro World"},
    {0x26, "Enix"}, {0x28, "Kemco"}, {0x29, "Seta Co.,Ltd."}, {0x2B, "Irem Japan"},
    {0x2D, "Visit Co.,Ltd."}, {0x31, "Carrozzeria"}, {0x32, "Dynamic"}, {0x33, "Nintendo"},
    {0x34, "Magifact"}, {0x35, "Hect"}, {0x38, "Capcom Europe"}, {0x39, "Accolade Europe"},
    {0x3C, "Empire Software"}, {0x3D, "Loriciel"}, {0x40, "Seika Corp."}, {0x41, "UBI Soft"},
    {0x44, "LifeFitness Exertainment"}, {0x46, "System 3"}, {0x47, "Spectrum Holobyte"}, {0x49, "Irem"},
    {0x4B, "Raya Systems/Sculptured Software"}, {0x4C, "Renovation Products"},
    {0x4D, "Malibu Games/Black Pearl"}, {0x4F, "U.S. Gold"}, {0x50, "Absolute Entertainment"},
    {0x51, "Acclaim"}, {0x52, "Activision"}, {0x53, "American Sammy"}, {0x54, "GameTek"},
    {0x55, "Hi Tech Expressions"}, {0x56, "LJN Toys"}, {0x5A, "Mindscape"}, {0x5D, "Tradewest"},
    {0x5F, "American Softworks Corp."}, {0x60, "Titus"}, {0x61, "Virgin Interactive Entertainment"},
    {0x62, "Maxis"}, {0x67, "Ocean"}, {0x69, "Electronic Arts"}, {0x6B, "Laser Beam"}, {0x6E, "Elite"},
    {0x6F, "Electro Brain"}, {0x70, "Infogrames"}, {0x71, "Interplay"}, {0x72, "LucasArts"},
    {0x73, "Parker Brothers"}, {0x75, "STORM"}, {0x78, "THQ Software"}, {0x79, "Accolade Inc."},
    {0x7A, "Triffix Entertainment"}, {0x7C, "Microprose"}, {0x7F, "Kemco"}, {0x80, "Misawa"},
    {0x81, "Teichio"}, {0x82, "Namco Ltd."}, {0x83, "Lozc"}, {0x84, "Koei"},
    {0x86, "Tokuma Shoten Intermedia"}, {0x88, "DATAM-Polystar"}, {0x8B, "Bullet-Proof Software"},
    {0x8C, "Vic Tokai"}, {0x8E, "Character Soft"}, {0x8F, "I''Max"}, {0x90, "Takara"},
    {0x91, "CHUN Soft"}, {0x92, "Video System Co., Ltd."}, {0x93, "BEC"}, {0x95, "Varie"},
    {0x97, "Kaneco"}, {0x99, "Pack in Video"}, {0x9A, "Nichibutsu"}, {0x9B, "TECMO"},
    {0x9C, "Imagineer Co."}, {0xA0, "Telenet"}, {0xA4, "Konami"}, {0xA5, "K.Amusement Leasing Co."},
    {0xA7, "Takara"}, {0xA9, "Technos Jap."}, {0xAA, "JVC"}, {0xAC, "Toei Animation"}, {0xAD, "Toho"},
    {0xAF, "Namco Ltd."}, {0xB1, "ASCII Co. Activison"}, {0xB2, "Bandai"}, {0xB4, "Enix America"},
    {0xB6, "Halken"}, {0xBA, "Culture Brain"}, {0xBB, "Sunsoft"}, {0xBC, "Toshiba EMI"},
    {0xBD, "Sony Imagesoft"}, {0xBF, "Sammy"}, {0xC0, "Taito"}, {0xC2, "Kemco"}, {0xC3, "Square"},
    {0xC4, "Tokuma Soft"}, {0xC5, "Data East"}, {0xC6, "Tonkin House"}, {0xC8, "KOEI"},
    {0xCA, "Konami USA"}, {0xCB, "NTVIC"}, {0xCD, "Meldac"}, {0xCE, "Pony Canyon"},
    {0xCF, "Sotsu Agency/Sunrise"}, {0xD0, "Disco/Taito"}, {0xD1, "Sofel"}, {0xD2, "Quest Corp."},
    {0xD3, "Sigma"}, {0xD6, "Naxat"}, {0xD8, "Capcom Co., Ltd."}, {0xD9, "Banpresto"}, {0xDA, "Tomy"},
    {0xDB, "Acclaim"}, {0xDD, "NCS"}, {0xDE, "Human Entertainment"}, {0xDF, "Altron"}, {0xE0, "Jaleco"},
    {0xE2, "Yutaka"}, {0xE4, "T&ESoft"}, {0xE5, "EPOCH Co.,Ltd."}, {0xE7, "Athena"}, {0xE8, "Asmik"},
    {0xE9, "Natsume"}, {0xEA, "King Records"}, {0xEB, "Atlus"}, {0xEC, "Sony Music Entertainment"},
    {0xEE, "IGS"}, {0xF1, "Motown Software"}, {0xF2, "Left Field Entertainment"},
    {0xF3, "Beam Software"}, {0xF4, "Tec Magik"}, {0xF9, "Cybersoft"},
};

// A capital hexadecimal digit's value, else -1.
int HexDigit(char c) {
  // Lower-case letters are refused as well, and that sends MrvLicenseeCode to its fallback byte.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only the low digit of the map mode decides: 0x20 and 0x30 count as LoROM, 0x21 and 0x31 as
// HiROM. The 0x10 bit is the speed and plays no part here.
bool HiROM() { return (Memory.map_mode & 0x0F) != 0; }

// Callers pass the LoROM position of a header byte, and a HiROM image has the same byte 0x8000
// further on: 0x7FDA becomes 0xFFDA. With no image loaded the result is 0.
uint8_t HeaderByte(uint32_t lorom_offset) {
  if (!Memory.rom_image) return 0;
  return Memory.rom_image[HiROM() ? lorom_offset + 0x8000 : lorom_offset];
}

}  // namespace

// The whole code is compared with the table, but the fallback text prints just its low byte, in
// decimal: 0x02 gives "Unknown Company 2" and 0xFF gives "Unknown Company 255".
std::string MrvLicenseeName(uint32_t code) {
  for (const Licensee &l : kLicensees)
    if (l.code == code) return l.name;
  return "Unknown Company " + std::to_string(code & 0xFF);
}

// Two valid digits form the code, so the characters "C3" give 0xC3. Zero doubles as the mark for
// "nothing usable", so an invalid digit and the text "00" both lead to the single byte at 0x7FDA.
// If that is zero too, the table's entry for 0x00 supplies the name.
uint32_t MrvLicenseeCode() {
  uint32_t code = 0;
  const int hi = HexDigit(Memory.company_code[0]);
  if (hi >= 0) {
    const int lo = HexDigit(Memory.company_code[1]);
    if (lo >= 0) code = uint32_t(hi << 4 | lo);
  }
  if (code == 0) code = HeaderByte(0x7FDA);
  return code;
}

std::vector<std::string> MrvRomInfoLines() {
  std::vector<std::string> lines;
  std::vector<char> buffer(4096, 0);
  // All lines share one buffer, which works because emplace_back copies the text into a new
  // string. Longer text is cut at 4095 characters. The values go to a C variadic function, so each
  // must match its format and a std::string has to be passed as c_str().
  auto add = [&](const char *format, auto... values) {
    std::snprintf(buffer.data(), buffer.size(), format, values...);
    lines.emplace_back(buffer.data());
  };
  // The copies are one byte longer than the fields and start zeroed, so a field filled to its last
  // byte still ends in a terminator for %s.
  char name[sizeof Memory.header_name + 1] = {};
  std::memcpy(name, Memory.header_name, sizeof Memory.header_name);
  char path[sizeof Memory.rom_path + 1] = {};
  std::memcpy(path, Memory.rom_path, sizeof Memory.rom_path);
  add("File: %s", path);
  add("Name: %s", name);
  // Bit 0x10 picks the word: 0x31 prints as "31/FastROM", 0x21 as "21/SlowROM".
  add("Speed: %02X/%s", unsigned(Memory.map_mode), (Memory.map_mode & 0x10) ? "FastROM" : "SlowROM");
  add("ROM Map: %s", HiROM() ? "HiROM" : "LoROM");
  add("Type: %02x", unsigned(Memory.cart_type));
  add("Kart contents: %s", Memory.KartContents());
  add("Header ROM Size: %s", Memory.Size());
  // 131072 bytes make one megabit, so 1048576 bytes print as 8. The division drops any fraction:
  // 196608 bytes, one and a half megabits, print as 1.
  add("Calculated ROM Size: %d Mbits", int(int32_t(Memory.calculated_size) / 131072));
  add("SRAM size: %s", Memory.StaticRAMSize());
  add("Actual Checksum: %04X", unsigned(Memory.actual_checksum));
  add("Header Checksum: %04X", unsigned(Memory.header_checksum));
  add("Header Checksum Compliment: %04X", unsigned(Memory.header_checksum_complement));
  // The temporary name string lives until the end of this statement, long enough for add to copy
  // its characters.
  add("Licensee: %s", MrvLicenseeName(MrvLicenseeCode()).c_str());
  add("ROM Version: 1.%d", int(HeaderByte(0x7FDB)));
  return lines;
}

mrv_rom_window::mrv_rom_window(BRect frame)
    : BWindow(frame, "rom info", B_FLOATING_WINDOW_LOOK, B_NOT_RESIZABLE | B_NOT_ZOOMABLE) {
  auto *view = new mrv_list_view(Bounds());
  list = view;
  AddChild(view);
  const std::vector<std::string> lines = MrvRomInfoLines();
  // Each item receives its own index along with its text, so the list keeps the order in which the
  // lines were built. Show follows once the list is filled.
  for (size_t i = 0; i < lines.size(); i++) view->AddItem(new mrv_list_item(lines[i].c_str(), int32_t(i)));
  Show();
}

mrv_rom_window::~mrv_rom_window() { delete list; }
