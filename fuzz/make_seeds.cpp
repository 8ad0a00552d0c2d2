// Writes the seed corpora of the fuzz targets: the simulated cards' real
// replies (parameters and live values, a motor running), the protocol's
// worked examples, and real settings files, each in its target's input
// layout. Usage: fuzz_make_seeds <corpus folder>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "link/frames.h"
#include "sim/cards.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

fs::path root;

// Creates the target's folder if needed and replaces a seed of the same name, so a second run
// rewrites the corpus. Binary mode keeps a 0x0A byte from being expanded on Windows.
void Put(const std::string& target, const std::string& name, const Bytes& b) {
    const fs::path dir = root / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Converts by length, not up to the first zero, so the zero bytes inside number and settings seeds
// reach the file.
void Put(const std::string& target, const std::string& name, const std::string& s) {
    Put(target, name, Bytes(s.begin(), s.end()));
}

// The two must be different vectors: inserting a vector's own range into itself is undefined.
void Append(Bytes& to, const Bytes& b) {
    to.insert(to.end(), b.begin(), b.end());
}

Bytes Frames(const std::vector<qn::DeviceFrame>& frames) {
    Bytes b;
    for (const auto& f : frames) b.insert(b.end(), f.begin(), f.end());
    return b;
}

// The adapter's form: 0xAA, identifier (CAN id 0x600 + card), length 8, two
// spare bytes, the frame.
Bytes Records(const Bytes& frames) {
    Bytes b;
    // Each 8-byte frame becomes a 16-byte record, so 24 bytes of frames give 48; a rest of fewer
    // than 8 bytes is dropped.
    for (std::size_t at = 0; at + 8 <= frames.size(); at += 8) {
        // The identifier goes high byte first and takes its low byte from the frame's own first
        // byte, the card number: card 3 gives 00 00 06 03, that is 0x603.
        Append(b, {0xAA, 0x00, 0x00, 0x06, frames[at], 0x08, 0x00, 0x00});
        b.insert(b.end(), frames.begin() + static_cast<std::ptrdiff_t>(at),
                 frames.begin() + static_cast<std::ptrdiff_t>(at + 8));
    }
    return b;
}

// [plan length][plan][bytes]
Bytes Arrival(const Bytes& plan, const Bytes& bytes) {
    // Braces make a vector holding this one byte; parentheses would make that many zero bytes. A
    // plan may have at most 255 entries, since a length of 256 would be written as 0.
    Bytes b{static_cast<std::uint8_t>(plan.size())};
    Append(b, plan);
    Append(b, bytes);
    return b;
}

// Takes int so that callers can pass computed values without a narrowing error; just the low 8
// bits of each are kept.
Bytes Hex(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    root = argv[1];

    // Replies of four simulated cards: all parameters, then live values with
    // card 1's motor running in speed mode.
    qn::sim::CardRack rack(4, 1);
    // Sized 5 so that the card number is the index; element 0 stays empty.
    Bytes params[5], live[5], all;
    for (int card = 1; card <= 4; ++card) {
        const auto c = static_cast<std::uint8_t>(card);
        params[card] = Frames(
            rack.Handle(qn::CommandFrame(c, qn::fc::kRead, qn::kReadAllParameters, 0, 0, 0)));
    }
    // Setpoint, start and step have to come before the live reads below, or card 1 would answer
    // for a motor that never ran. The replies to these two commands go into no seed.
    rack.Handle(qn::CommandFrame(1, qn::fc::kSetpoint, 0, 0xDC, 0x05, 0));
    rack.Handle(qn::CommandFrame(1, qn::fc::kRunStop, qn::fc::kStart, 0, 0, 0));
    rack.Step(20000);
    for (int card = 1; card <= 4; ++card) {
        const auto c = static_cast<std::uint8_t>(card);
        live[card] =
            Frames(rack.Handle(qn::CommandFrame(c, qn::fc::kRead, qn::kReadLive, 0, 0, 0)));
        Append(all, params[card]);
        Append(all, live[card]);
    }

    // DecodeFrames: raw bytes.
    const std::string d = "fuzz_decode_frames";
    for (int card = 1; card <= 4; ++card) {
        Put(d, "params_card" + std::to_string(card), params[card]);
        Put(d, "live_card" + std::to_string(card), live[card]);
    }
    Put(d, "all_cards", all);
    Put(d, "ex_busvol", Hex({0x02, 0x8B, 0x60, 0x09, 0xC4, 0x09, 0xFB, 0xFF}));
    Put(d, "ex_motstu", Hex({0x01, 0x86, 0x52, 0x55, 0x4E, 0x49, 0x4E, 0x47}));
    Put(d, "ex_group0_mode2", Hex({0x01, 0x80, 0x11, 0x02, 0x96, 0x00, 0x00, 0x00}));
    Put(d, "ex_read_echo",
        Hex({0x03, 0x88, 0x08, 0, 0, 0, 0, 0, 0x01, 0x86, 0x52, 0x55, 0x4E, 0x49, 0x4E, 0x47}));
    Put(d, "ex_two_and_tail", Hex({0x02, 0x8B, 0x60, 0x09, 0xC4, 0x09, 0xFB, 0xFF, 0x01, 0x80,
                                   0x11, 0x02, 0x96, 0,    0,    0,    0xAA, 0xBB, 0xCC, 0xDD}));
    Put(d, "ex_card5_first",
        Hex({0x05, 0x86, 0, 0, 0, 0, 0, 0, 0x01, 0x86, 0x52, 0x55, 0x4E, 0x49, 0x4E, 0x47}));
    Put(d, "ex_then_setpoint",
        Hex({0x01, 0x86, 0x52, 0x55, 0x4E, 0x49, 0x4E, 0x47, 0x01, 0x45, 0x02, 0x96, 0x00, 0, 0,
             0}));
    Put(d, "ex_text_high_bytes", Hex({0x04, 0x85, 0xC6, 0xF4, 0x31, 0xB5, 0xE7, 0x00}));

    // Serial: [mode][plan length][plan][bytes].
    const std::string s = "fuzz_serial_rx";
    // Puts the mode byte before what Arrival builds: mode 0 with plan {5, 11} starts 00 02 05 0B,
    // and the data follows. An empty plan leaves just its length byte of 0.
    auto serial = [&](const std::string& name, std::uint8_t mode, const Bytes& plan,
                      const Bytes& bytes) {
        Bytes b{mode};
        Append(b, Arrival(plan, bytes));
        Put(s, name, b);
    };
    serial("plain_one_read", 0, {}, all);
    // The plan adds up to the 16 bytes taken, two frames, with the cut at byte 5 inside the first.
    // The slice needs live[1] to hold at least 16 bytes.
    serial("plain_5_then_11", 0, {5, 11}, Bytes(live[1].begin(), live[1].begin() + 16));
    serial("plain_12", 0, {12}, Bytes(live[2].begin(), live[2].begin() + 12));
    serial("plain_split", 0, {3, 5, 7, 1, 8, 13, 2}, live[1]);
    serial("adapter_records", 0, {16, 16, 16, 16, 16, 16, 16, 16}, Records(live[1]));
    serial("adapter_merged", 0, {}, Records(params[3]));
    serial("adapter_split", 0, {5, 20, 3, 9, 40, 1}, Records(live[4]));
    serial("adapter_short_8", 0, {8}, Hex({0xAA, 0, 0, 6, 1, 8, 0, 0}));
    serial("bad_header_then_good", 0, {8, 8},
           Hex({0x05, 0x86, 0, 0, 0, 0, 0, 0, 0x01, 0x86, 0x52, 0x55, 0x4E, 0x49, 0x4E, 0x47}));
    // Three bytes that are no frame, then two whole frames; the plan's 3 and 16 cut exactly
    // between them.
    serial("garbage_before", 0, {3, 16}, [&] {
        Bytes b = Hex({0x00, 0x3D, 0x7F});
        Append(b, Bytes(live[1].begin(), live[1].begin() + 16));
        return b;
    }());
    serial("wellformed_plain", 1, {1, 2, 3, 4, 5, 6, 7, 8}, live[3]);
    serial("wellformed_records", 3, {15, 1, 17}, Records(params[1]));

    // Network: [mode][plan length][plan][bytes].
    const std::string n = "fuzz_network_rx";
    auto network = [&](const std::string& name, std::uint8_t mode, const Bytes& plan,
                       const Bytes& bytes) {
        Bytes b{mode};
        Append(b, Arrival(plan, bytes));
        Put(n, name, b);
    };
    network("one_read", 0, {}, all);
    network("burst_16", 0, {16}, Bytes(live[1].begin(), live[1].begin() + 16));
    network("split_5_3", 0, {5, 3}, Bytes(live[1].begin(), live[1].begin() + 8));
    network("many_reads", 0, {1, 7, 9, 0, 15, 2, 30}, live[2]);
    // 25 bytes, matching 9 + 16: the stray byte shares the first entry with a whole frame, and the
    // other two frames fill the second.
    network("stray_byte_first", 0, {9, 16}, [&] {
        Bytes b = Hex({0x3D});
        Append(b, Bytes(live[1].begin(), live[1].begin() + 24));
        return b;
    }());
    network("wellformed", 1, {4, 4, 12, 3}, params[2]);

    // Numbers: [separator: 0 point, 1 comma][text].
    const std::string num = "fuzz_numbers";
    int k = 0;
    // Each literal is split after its separator byte because a hex escape takes in all the hex
    // digits that follow it. The seeds are numbered by position, so a text added in the middle
    // renames the later ones.
    for (const char* t : {"\x00"
                          "1.5",
                          "\x01"
                          "1,5",
                          "\x00"
                          "-0.05",
                          "\x00"
                          " 1e3 ",
                          "\x00"
                          "65536",
                          "\x00"
                          "+.5E-3",
                          "\x01"
                          "-2,5e+2",
                          "\x00"
                          "2.5",
                          "\x00"
                          "0.35",
                          "\x00"
                          "1e309",
                          "\x00"
                          "4.9e-324",
                          "\x01"
                          "1.5",
                          "\x00"
                          "\t-7\t"}) {
        // The separator may be a zero byte, which ends a C string, so the length is counted from
        // the second character and one is added: 00 then 1.5 gives 3 + 1 = 4 bytes.
        const std::string text(t, 1 + std::char_traits<char>::length(t + 1));
        Put(num, "text" + std::to_string(k++), text);
    }

    // Conversion: [record][card][mode][flags][raw lo][raw hi][32-bit number][typed text].
    const std::string c = "fuzz_conversion";
    // The card byte stays 0. raw and number are stored low byte first: raw 1500 (0x05DC) becomes
    // DC 05, and number 70000 (0x11170) becomes 70 11 01 00. The typed text takes the rest,
    // without a length or an end mark.
    auto conv = [&](const std::string& name, int rec, int mode, int flags, int raw,
                    std::int32_t number, const std::string& typed) {
        Bytes b = Hex({rec, 0, mode, flags, raw & 0xFF, (raw >> 8) & 0xFF});
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
        b.insert(b.end(), typed.begin(), typed.end());
        Put(c, name, b);
    };
    // Records in registration order: 11 is runparm, 15 iqkp, 27 busvol, 25 speed.
    conv("runparm_mode0", 11, 0, 0, 1500, 0, "1500");
    conv("runparm_mode2", 11, 2, 0, 150, 0, "1.5");
    conv("runparm_mode4", 11, 4, 1, 1500, 0, "1500,00");
    // 65531 is 0xFFFB, the 16-bit pattern of -5; five hundredths below zero is the typed -0.05.
    conv("runparm_mode9", 11, 9, 0, 65531, 0, "-0.05");
    conv("runparm_odd_mode", 11, 0, 2, 1500, 258, "15");
    conv("iqkp", 15, 0, 0, 12345, 0, "1.2345");
    conv("busvol", 27, 0, 0, 65531, 0, "-0.05");
    conv("speed", 25, 0, 0, 65531, 70000, "-5");
    conv("ver_text", 0, 0, 0, 0, 0, "101");
    conv("custom_scale", 200, 0, 0, 12, 3, "0.33");
    conv("custom_scale0", 201, 0, 4, 12, 0, "1");

    // Settings: four texts to save (each ended by a backslash and one other
    // character), the file, then two bytes for useip and usecom.
    const std::string st = "fuzz_settings_file";
    auto settings = [&](const std::string& name, const std::string& file) {
        std::string b = "COM3\\ 115200\\ 127.0.0.1\\ 2001\\ ";
        b += file;
        // Added as a single character, because appending a zero as a C string would add nothing.
        b += '\0';  // useip
        b += '\1';  // usecom
        Put(st, name, b);
    };
    settings("demo",
             "[comset]\ncomname=/tmp/qnpmsm-sim.pty\ncombaud=115200\n[ipset]\n"
             "svrip=127.0.0.1\nsvrprt=2000\n[conselect]\nusecom=0\nuseip=1\n");
    settings("windows_crlf",
             "[comset]\r\ncomname=COM4\r\ncombaud=9600\r\n\r\n[ipset]\r\n"
             "svrip=192.168.1.10\r\nsvrprt=2000\r\n\r\n[conselect]\r\n"
             "usecom=1\r\nuseip=0\r\n");
    settings("comments_gbk",
             "; \xC6\xF4\xC4\xCF \xC9\xE8\xD6\xC3\n[comset]\ncomname=COM1\n"
             "; keep me\nother=1\n[conselect]\nusecom=0x1\nuseip=abc\n");
    settings("no_final_eol", "[ipset]\nsvrip=\nsvrprt=2000");
    settings("empty", "");
    // Two sections whose names differ only in case, each giving comname, with spaces around one
    // key and its value.
    settings("dup_sections", "[ComSet]\n  COMNAME = COM9 \n[comset]\ncomname=COM2\n[x]\nuseip=1\n");
    return 0;
}
