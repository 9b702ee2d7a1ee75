// The report page in a real browser: headless Chromium loads it, and the page's
// own verdict in #status must say that its decoder agrees with tonepak's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "browser_session.h"
#include "common/json.h"
#include "devtools_reply.h"
#include "game_folder.h"
#include "ima/ima_adpcm.h"
#include "pack/pack_builder.h"
#include "pack/pack_reader.h"
#include "pack_file/pack_output.h"
#include "report_page.h"
#include "tonepak/report.h"
#include "tonepak_run.h"

namespace {

constexpr int WINDOW_WIDTH = 1280;
constexpr int WINDOW_HEIGHT = 1000;

// The width and height in a PNG file's header; 0 by 0 for anything else.
std::pair<uint32_t, uint32_t> png_size(const Bytes& png) {
    const uint8_t start[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (png.size() < 24 || !std::equal(std::begin(start), std::end(start), png.begin())) return {0, 0};
    const auto big_endian = [&png](size_t at) {
        return uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 | png[at + 3];
    };
    return {big_endian(16), big_endian(20)};
}

// For browser_wait_until: the page is settled once the load that `query`
// marks is complete, and #status has changed from what the page file holds.
// Complete, not only changed: the parser may stop between the page's own
// script, which gives the verdict, and a user's script after it.
std::string settled_status(const std::string& query, const std::string& placeholder) {
    return "(() => {\n"
           "  const status = document.getElementById('status');\n"
           "  const text = status ? status.textContent : null;\n"
           "  return {done: location.search === " +
           json_string(query) +
           " && document.readyState === 'complete' &&\n"
           "                text !== " +
           json_string(placeholder) +
           ",\n"
           "          status: text, readyState: document.readyState, url: location.href};\n"
           "})()";
}

// The text of #status once the page has settled, and a screenshot when asked,
// all in the test's one browser; what went wrong with the browser otherwise.
std::string page_status(BrowserSession& browser, const std::string& page, const std::string& screenshot = "") {
    const std::optional<std::string> load = start_browser_once(browser, TONEBIN_CHROMIUM, WINDOW_WIDTH, WINDOW_HEIGHT)
                                                ? browser_open_file(browser, page)
                                                : std::nullopt;
    const std::optional<std::string> settled =
        load ? browser_wait_until(browser, settled_status(*load, initial_status(page))) : std::nullopt;
    if (settled && !screenshot.empty()) {
        std::filesystem::create_directories(std::filesystem::path(screenshot).parent_path());
        if (browser_screenshot(browser, screenshot)) {
            EXPECT_EQ(png_size(read_file(screenshot)), std::make_pair(uint32_t{WINDOW_WIDTH}, uint32_t{WINDOW_HEIGHT}))
                << screenshot;
        }
    }
    if (!browser.failure.empty()) {
        ADD_FAILURE() << page << ": " << browser.failure;
        return "(the browser failed: " + browser.failure + ")";
    }
    return json_string_member(*settled, "status").value_or("(no #status in the page)");
}

size_t entry_count(const std::string& pack) {
    const Bytes image = read_file(pack);
    return check_pack(image.data(), image.size()).entries.size();
}

// A copy of the page at `path` with the first `from` in it replaced by `to`.
std::string patched_page(const std::string& page, const std::string& from, const std::string& to,
                         const std::string& path) {
    const Bytes bytes = read_file(page);
    std::string html(bytes.begin(), bytes.end());
    const size_t at = html.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) html.replace(at, from.size(), to);
    write_file(path, Bytes(html.begin(), html.end()));
    return path;
}

// A copy of the page at `path` whose #status also shows, after the verdict,
// what `script` leaves in `seen` once the page's own script has run: the
// user, played by a script.
std::string page_with_user(const std::string& page, const std::string& script, const std::string& path) {
    return patched_page(
        page, "</body>",
        "<script>\n{\nconst seen = [];\n" + script +
            "document.getElementById('status').textContent += ' | ' + seen.join(' | ');\n}\n</script>\n</body>",
        path);
}

// n samples coded with code(i) for sample i after each block's first; every
// block header holds `first` and the step index carried into it, as a pack
// that passes check does. The codes are the test's, not a coder's, so they
// drive the decoder to its limits.
CodedSound handmade_sound(size_t n, int16_t first, const std::function<uint32_t(size_t)>& code) {
    CodedSound sound{Bytes(ima_coded_size(n)), n};
    int32_t step_index = 0;
    for (ImaBlock block = first_ima_block(n); block.first < n; block = next_ima_block(block, n)) {
        uint8_t* data = sound.bytes.data() + block.offset;
        write_ima_block_header(data, first, step_index);
        ImaState state{first, step_index};
        for (size_t i = 0; i < block.codes; ++i) {
            const uint32_t sample_code = code(block.first + 1 + i);
            put_ima_code(data + IMA_BLOCK_HEADER_BYTES, i, sample_code);
            apply_code(state, sample_code);
        }
        step_index = state.step_index;
    }
    return sound;
}

// The samples of a WAV file that tonepak extract wrote: 16-bit after a 44-byte header.
MonoSamples extracted_samples(const std::string& path) {
    const Bytes wav = read_file(path);
    MonoSamples samples;
    for (size_t at = 44; at + 1 < wav.size(); at += 2) {
        samples.push_back(static_cast<int16_t>(wav[at] | wav[at + 1] << 8));
    }
    return samples;
}

// A script for page_with_user: the title of the entry the page opened on.
const std::string OPENED_NAME = "seen.push(document.getElementById('detail-name').textContent);\n";

class ReportInBrowser : public testing::Test {
protected:
    void SetUp() override {
        if (std::string(TONEBIN_CHROMIUM).empty()) GTEST_SKIP() << "no chromium";
        ASSERT_EQ(run_process({TONEBIN_PATH, TONEBIN_EXAMPLES, example_pack}).status, 0);
    }
    TempFolder folder;
    const std::string example_pack = folder / "SOUND.PAK";
    BrowserSession browser;  // last, so it ends before the folder its pages are in is removed
};

TEST_F(ReportInBrowser, ExampleVerifiesEveryEntry) {
    const std::string page = folder / "report.html";
    ASSERT_EQ(tonepak({"report", example_pack, TONEBIN_EXAMPLES, page}).status, 0);
    const size_t n = entry_count(example_pack);
    EXPECT_EQ(page_status(browser, page, std::string(TONEBIN_SCREENSHOTS) + "/report-example.png"),
              "verified " + std::to_string(n) + " of " + std::to_string(n));
    // Only the sounds with audio in the page are checked.
    const std::string small = folder / "small.html";
    ASSERT_EQ(tonepak({"report", "--audio", "2", example_pack, TONEBIN_EXAMPLES, small}).status, 0);
    EXPECT_EQ(page_status(browser, small), "verified 2 of 2");
    // A page without audio has nothing to verify, and says so rather than "verified 0 of 0".
    const std::string none = folder / "none.html";
    ASSERT_EQ(tonepak({"report", "--audio", "0", example_pack, TONEBIN_EXAMPLES, none}).status, 0);
    EXPECT_EQ(page_status(browser, none), "no audio in this page: nothing to verify");
}

// The page's own counts agree in number with what they count.
TEST_F(ReportInBrowser, CountsOfOneAreSingular) {
    Game game;
    game.add("SOUND/a.wav", mono16(3000, 2000));
    ASSERT_EQ(game.run().status, 0);
    const std::string page = folder / "one.html";
    ASSERT_EQ(tonepak({"report", "--audio", "0", game.pack, game.usa, page}).status, 0);
    const std::string status =
        page_status(browser, page_with_user(page, "seen.push(document.getElementById('summary').textContent);\n",
                                            folder / "counted.html"));
    for (const char* count : {": 1 entry, ", " dB over 1 sound", "0 entries with samples at full scale",
                              "silent0 entries", "embedded for 0 of 1 entry, the worst first"}) {
        EXPECT_NE(status.find(count), std::string::npos) << count << " in " << status;
    }
}

// The entry the page opens on can be heard: a silent one that sorts first, or
// the only flagged line, is passed over for the first with sound.
TEST_F(ReportInBrowser, OpensOnAnEntryWithSound) {
    std::vector<int16_t> tone(4000);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(i % 40 < 20 ? 3000 : -3000);
    const std::vector<int16_t> silence(4000, 0);
    TempFolder old_folder;
    TempFolder new_folder;
    const std::string old_pack =
        make_pack(old_folder, {{"SOUND/A.WAV", silence}, {"SOUND/B.WAV", tone}, {"SOUND/C.WAV", silence}});
    const std::string new_pack = make_pack(new_folder, {{"SOUND/A.WAV", silence}, {"SOUND/B.WAV", tone}});
    const std::string page = folder / "report.html";
    ASSERT_EQ(tonepak({"report", old_pack, new_pack, page}).status, 0);
    EXPECT_EQ(page_status(browser, page_with_user(page, OPENED_NAME, folder / "opened.html")),
              "verified 5 of 5 | SOUND/B.WAV");
}

// Two versions of a game's pack, both named SOUND.PAK in folders of their own:
// each is shown as itself, and their differences are found.
TEST_F(ReportInBrowser, TwoVoiceSetsVerifyEveryEntryOfBoth) {
    // The new set: one line gone, one added, one twice as long.
    const std::string usa = folder / "NEW";
    std::filesystem::copy(TONEBIN_EXAMPLES, usa, std::filesystem::copy_options::recursive);
    std::filesystem::remove(usa + "/VOICE/reply.wav");
    write_file(usa + "/VOICE/extra.wav", mono16(5000, 3000));
    write_file(usa + "/VOICE/hello.wav", mono16(2 * 3 * 22050, 8000));
    std::filesystem::create_directory(fs_path(folder / "new"));
    const std::string new_pack = folder / "new/SOUND.PAK";
    ASSERT_EQ(run_process({TONEBIN_PATH, usa, new_pack}).status, 0);
    const std::string page = folder / "voices.html";
    ASSERT_EQ(tonepak({"report", example_pack, new_pack, page}).status, 0);
    const size_t n = entry_count(example_pack) + entry_count(new_pack);
    EXPECT_EQ(page_status(browser, page, std::string(TONEBIN_SCREENSHOTS) + "/report-two-packs.png"),
              "verified " + std::to_string(n) + " of " + std::to_string(n));
    const std::string summary =
        "for (const dt of document.querySelectorAll('#summary dt')) {\n"
        "  if (dt.textContent !== 'flagged') seen.push(dt.textContent + ': ' + dt.nextElementSibling.textContent);\n"
        "}\n";
    const auto pack_line = [](const std::string& pack) {
        return pack + ": " + std::to_string(entry_count(pack)) + " entries, " + std::to_string(read_file(pack).size()) +
               " bytes";
    };
    EXPECT_EQ(page_status(browser, page_with_user(page, summary, folder / "summary.html")),
              "verified " + std::to_string(n) + " of " + std::to_string(n) + " | old pack: " + pack_line(example_pack) +
                  " | new pack: " + pack_line(new_pack) + " | lines in both: 6 | only in old: 1 | only in new: 1");
}

TEST_F(ReportInBrowser, TheTableSortsFiltersAndOpensAnEntry) {
    const std::string page = folder / "report.html";
    ASSERT_EQ(tonepak({"report", example_pack, TONEBIN_EXAMPLES, page}).status, 0);
    // What a user does, played by a script after the page's own.
    const std::string user =
        "const firstName = () => document.querySelector('#entries tbody td').textContent;\n"
        "const heads = document.querySelectorAll('#entries th');\n"
        "heads[2].click(); seen.push(firstName());\n"
        "heads[2].click(); seen.push(firstName());\n"
        "const filter = document.getElementById('filter');\n"
        // Typed as the names are shown, in lower case and mixed: the same rows.
        "for (const typed of ['SOUND/W', 'Voice/H', 'voice/', 'VOICE/']) {\n"
        "  filter.value = typed; filter.dispatchEvent(new Event('input'));\n"
        "  seen.push(typed + ' ' + document.querySelectorAll('#entries tbody tr').length);\n"
        "}\n"
        "document.querySelector('#entries tbody tr').click();\n"
        "seen.push(document.getElementById('detail-name').textContent, document.getElementById('play-b').textContent);\n";
    EXPECT_EQ(
        page_status(browser, page_with_user(page, user, folder / "used.html")),
        "verified 7 of 7 | SOUND/WIND.WAV | SOUND/HUM.WAV | SOUND/W 1 | Voice/H 1 | voice/ 2 | VOICE/ 2 | VOICE/HELLO.WAV | source");
}

// The summary's median is the one tonepak compare prints, the lower middle
// of an even count: the example's 7 sounds, and its 8 under --convert.
TEST_F(ReportInBrowser, TheMedianIsCompares) {
    const std::string converted_pack = folder / "CONVERTED.PAK";
    ASSERT_EQ(run_process({TONEBIN_PATH, "--convert", TONEBIN_EXAMPLES, converted_pack}).status, 0);
    const struct {
        std::string pack;
        std::vector<std::string> options;
        const char* count;
    } cases[] = {{example_pack, {}, " over 7 sounds"}, {converted_pack, {"--convert"}, " over 8 sounds"}};
    const std::string median =
        "seen.push([...document.querySelectorAll('#summary dt')].find((dt) => dt.textContent === 'median SNR').nextElementSibling.textContent);\n";
    for (const auto& c : cases) {
        std::vector<std::string> compare = {"compare"};
        compare.insert(compare.end(), c.options.begin(), c.options.end());
        compare.insert(compare.end(), {c.pack, TONEBIN_EXAMPLES});
        const std::string out = tonepak(compare).out;
        const size_t line = out.find("\nmedian ");
        ASSERT_NE(line, std::string::npos) << out;
        const std::string figure = out.substr(line + 8, out.find('\n', line + 1) - line - 8);
        EXPECT_NE(figure.find(c.count), std::string::npos) << figure;
        std::vector<std::string> report = {"report", "--audio", "0"};
        report.insert(report.end(), c.options.begin(), c.options.end());
        const std::string page = folder / "median.html";
        report.insert(report.end(), {"--force", c.pack, TONEBIN_EXAMPLES, page});
        ASSERT_EQ(tonepak(report).status, 0) << c.count;
        EXPECT_EQ(page_status(browser, page_with_user(page, median, folder / "median-read.html")),
                  "no audio in this page: nothing to verify | " + figure);
    }
}

// The page's decoder at the edges of the step table and of the sample range,
// and at each shape of a sound's blocks: it must give what tonepak extract
// gives, checked by the page against tonepak's checksum of those samples.
TEST_F(ReportInBrowser, DecoderAtItsLimitsGivesWhatExtractGives) {
    const auto pseudo_random = [](size_t i) { return static_cast<uint32_t>((i * 2654435761u) >> 13) & 15; };
    struct Sound {
        const char* name;
        size_t samples;
        int16_t first;
        std::function<uint32_t(size_t)> code;
    };
    const Sound sounds[] = {
        // At index 0 a code of magnitude 0 moves by 7 >> 3 = 0, at index 1 by 1.
        {"SOUND/INDEX0.WAV", 60, 5, [](size_t i) { return i < 30  ? (i % 2 ? 8u : 0u)
                                                          : i % 3 ? 0u
                                                                  : 4u; }},
        // Up to index 88 and full scale, held there, down to -32768, then down the table from 88.
        {"SOUND/INDEX88.WAV", 200, 0, [](size_t i) { return i < 60    ? 7u
                                                            : i < 120 ? 15u
                                                                      : 3u; }},
        {"SOUND/CLAMPS.WAV", 300, -32768, [](size_t i) { return i % 40 < 20 ? 7u : 15u; }},
        // The second block starts from a carried index and a negative sample; the last one is short, its count odd.
        {"VOICE/BLOCKS.WAV", 1025 + 300, -12345, pseudo_random},
        {"VOICE/ONEBLOCK.WAV", 1025, 1000, pseudo_random},
        {"VOICE/TWOBLOCKS.WAV", 2050, 32767, pseudo_random},
        {"VOICE/LASTALONE.WAV", 1026, -1, pseudo_random},  // a last block of its header alone
        {"VOICE/ONE.WAV", 1, -2, pseudo_random},
        {"VOICE/NONE.WAV", 0, 0, pseudo_random},
    };
    PackBuilder builder;
    for (const Sound& sound : sounds) {
        ASSERT_EQ(add_sound(builder, sound.name, handmade_sound(sound.samples, sound.first, sound.code)),
                  AddResult::added);
    }
    const std::string pack = folder / "LIMITS.PAK";
    ASSERT_TRUE(write_pack(builder, pack));
    ASSERT_EQ(tonepak({"check", pack}).out, "ok\n");
    const Bytes image = read_file(pack);
    const PackCheck check = check_pack(image.data(), image.size());
    const auto coded_bytes = [&](const std::string& name) {
        for (const PackEntry& entry : check.entries) {
            if (entry.name == name) {
                return Bytes(image.begin() + entry.offset, image.begin() + entry.offset + entry.size);
            }
        }
        return Bytes();
    };
    ASSERT_NE(coded_bytes("VOICE/BLOCKS.WAV").at(IMA_FULL_BLOCK_BYTES + IMA_HEADER_STEP_INDEX_AT), 0);

    Game empty;
    const std::string page = folder / "limits.html";
    ASSERT_EQ(tonepak({"report", pack, empty.usa, page}).status, 0);
    ASSERT_EQ(tonepak({"extract", pack, folder / "out"}).status, 0);
    const std::string data = report_data(page);
    for (const Sound& sound : sounds) {
        const MonoSamples extracted = extracted_samples(folder / ("out/" + std::string(sound.name)));
        EXPECT_EQ(extracted.size(), sound.samples) << sound.name;
        EXPECT_EQ(json_field(data, "{\"name\":" + json_string(sound.name), "fnv"),
                  std::to_string(fnv1a32_samples(extracted)))
            << sound.name;
    }
    const std::string n = std::to_string(std::size(sounds));
    EXPECT_EQ(page_status(browser, page), "verified " + n + " of " + n);

    // Data tonepak's decoder refuses, the page refuses too, and says why.
    const std::string one_block = "{\"name\":\"VOICE/ONEBLOCK.WAV\"";
    const Bytes bytes = coded_bytes("VOICE/ONEBLOCK.WAV");
    const std::string coded = "\"" + base64(bytes.data(), bytes.size()) + "\"";
    ASSERT_EQ(json_field(data, one_block, "coded"), coded);
    struct Damage {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::string shown;
    };
    const Damage damages[] = {
        {"index past the table", [](Bytes& b) { b[IMA_HEADER_STEP_INDEX_AT] = 89; },
         "not decodable here: block 0 has step index 89"},
        {"index at the top", [](Bytes& b) { b[IMA_HEADER_STEP_INDEX_AT] = 88; }, "decoded here differs from tonepak"},
        {"a byte short", [](Bytes& b) { b.pop_back(); }, "not decodable here: 515 bytes where 1025 samples take 516"},
    };
    for (const Damage& d : damages) {
        Bytes damaged = bytes;
        d.damage(damaged);
        const std::string path = folder / "damaged.html";
        patched_page(page, coded, "\"" + base64(damaged.data(), damaged.size()) + "\"", path);
        EXPECT_EQ(page_status(browser, page_with_user(path, OPENED_NAME, path)),
                  "MISMATCH in 1 of " + n + " | VOICE/ONEBLOCK.WAV — " + d.shown)
            << d.what;
    }
}

TEST_F(ReportInBrowser, ABrokenPageSaysSo) {
    const std::string page = folder / "report.html";
    ASSERT_EQ(tonepak({"report", example_pack, TONEBIN_EXAMPLES, page}).status, 0);
    struct Break {
        std::string from;
        std::string to;
        std::string status;
    };
    const Break breaks[] = {
        // One step-index change off: every sound that ever codes magnitude 7 drifts (one of the seven never does).
        {"const INDEX_TABLE = [-1, -1, -1, -1, 2, 4, 6, 8];", "const INDEX_TABLE = [-1, -1, -1, -1, 2, 4, 6, 7];",
         "MISMATCH in 6 of 7"},
        // The two codes of a byte taken the wrong way round.
        {"(4 * (i & 1))", "(4 * (~i & 1))", "MISMATCH in 7 of 7"},
        {"JSON.parse(", "JSON.parze(", "script error: Uncaught TypeError: JSON.parze is not a function"},
    };
    for (const Break& broken : breaks) {
        const std::string status =
            page_status(browser, patched_page(page, broken.from, broken.to, folder / "broken.html"));
        EXPECT_EQ(status.rfind(broken.status, 0), 0u) << status;
    }
}

}  // namespace
