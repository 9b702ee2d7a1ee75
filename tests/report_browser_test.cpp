// The report page in a real browser: headless Chromium loads it, and the page's
// own verdict in #status must say that its decoder agrees with tonepak's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game_folder.h"
#include "pack/pack_reader.h"
#include "tonepak_run.h"

namespace {

// The text of #status once the page has settled, and a screenshot when asked.
std::string page_status(const std::string& page, const std::string& screenshot = "") {
    TempFolder profile;
    const std::vector<std::string> browser = {TONEBIN_CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu",
                                              "--hide-scrollbars", "--user-data-dir=" + profile.path,
                                              "--virtual-time-budget=30000", "--window-size=1280,1000"};
    std::vector<std::string> dump = browser;
    dump.insert(dump.end(), {"--dump-dom", "file://" + page});
    const std::string dom = run_process(dump).out;
    if (!screenshot.empty()) {
        std::filesystem::create_directories(std::filesystem::path(screenshot).parent_path());
        std::vector<std::string> shot = browser;
        shot.insert(shot.end(), {"--screenshot=" + screenshot, "file://" + page});
        run_process(shot);
        EXPECT_TRUE(std::filesystem::exists(screenshot)) << screenshot;
    }
    const size_t element = dom.find("id=\"status\"");
    if (element == std::string::npos) return "(no #status in the page)";
    const size_t from = dom.find('>', element) + 1;
    return dom.substr(from, dom.find('<', from) - from);
}

size_t entry_count(const std::string& pack) {
    const Bytes image = read_file(pack);
    return check_pack(image.data(), image.size()).entries.size();
}

class ReportInBrowser : public testing::Test {
protected:
    void SetUp() override {
        if (std::string(TONEBIN_CHROMIUM).empty()) GTEST_SKIP() << "no chromium";
        ASSERT_EQ(run_process({TONEBIN_PATH, TONEBIN_EXAMPLES, example_pack}).status, 0);
    }
    TempFolder folder;
    const std::string example_pack = folder / "SOUND.PAK";
};

TEST_F(ReportInBrowser, ExampleVerifiesEveryEntry) {
    const std::string page = folder / "report.html";
    ASSERT_EQ(tonepak({"report", example_pack, TONEBIN_EXAMPLES, page}).status, 0);
    const size_t n = entry_count(example_pack);
    EXPECT_EQ(page_status(page, TONEBIN_SCREENSHOTS "/report-example.png"),
              "verified " + std::to_string(n) + " of " + std::to_string(n));
    // Only the sounds with audio in the page are checked.
    const std::string small = folder / "small.html";
    ASSERT_EQ(tonepak({"report", "--audio", "2", example_pack, TONEBIN_EXAMPLES, small}).status, 0);
    EXPECT_EQ(page_status(small), "verified 2 of 2");
    // A page without audio has nothing to verify, and says so rather than "verified 0 of 0".
    const std::string none = folder / "none.html";
    ASSERT_EQ(tonepak({"report", "--audio", "0", example_pack, TONEBIN_EXAMPLES, none}).status, 0);
    EXPECT_EQ(page_status(none), "no audio in this page: nothing to verify");
}

// The page's own counts agree in number with what they count.
TEST_F(ReportInBrowser, CountsOfOneAreSingular) {
    Game game;
    game.add("SOUND/a.wav", mono16(3000, 2000));
    ASSERT_EQ(game.run().status, 0);
    const std::string page = folder / "one.html";
    ASSERT_EQ(tonepak({"report", "--audio", "0", game.pack, game.usa, page}).status, 0);
    const Bytes bytes = read_file(page);
    std::string html(bytes.begin(), bytes.end());
    html.insert(html.rfind("</body>"), "<script>document.getElementById('status').textContent += ' | ' + "
                                       "document.getElementById('summary').textContent;</script>\n");
    const std::string path = folder / "counted.html";
    write_file(path, Bytes(html.begin(), html.end()));
    const std::string status = page_status(path);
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
    const std::string old_pack = make_pack(old_folder, {{"SOUND/A.WAV", silence}, {"SOUND/B.WAV", tone}, {"SOUND/C.WAV", silence}});
    const std::string new_pack = make_pack(new_folder, {{"SOUND/A.WAV", silence}, {"SOUND/B.WAV", tone}});
    const std::string page = folder / "report.html";
    ASSERT_EQ(tonepak({"report", old_pack, new_pack, page}).status, 0);
    const Bytes bytes = read_file(page);
    std::string html(bytes.begin(), bytes.end());
    html.insert(html.rfind("</body>"), "<script>document.getElementById('status').textContent += ' | ' + "
                                       "document.getElementById('detail-name').textContent;</script>\n");
    const std::string path = folder / "opened.html";
    write_file(path, Bytes(html.begin(), html.end()));
    EXPECT_EQ(page_status(path), "verified 5 of 5 | SOUND/B.WAV");
}

TEST_F(ReportInBrowser, TwoVoiceSetsVerifyEveryEntryOfBoth) {
    // The new set: one line gone, one added, one twice as long.
    const std::string usa = folder / "NEW";
    std::filesystem::copy(TONEBIN_EXAMPLES, usa, std::filesystem::copy_options::recursive);
    std::filesystem::remove(usa + "/VOICE/reply.wav");
    write_file(usa + "/VOICE/extra.wav", mono16(5000, 3000));
    write_file(usa + "/VOICE/hello.wav", mono16(2 * 3 * 22050, 8000));
    const std::string new_pack = folder / "NEW.PAK";
    ASSERT_EQ(run_process({TONEBIN_PATH, usa, new_pack}).status, 0);
    const std::string page = folder / "voices.html";
    ASSERT_EQ(tonepak({"report", example_pack, new_pack, page}).status, 0);
    const size_t n = entry_count(example_pack) + entry_count(new_pack);
    EXPECT_EQ(page_status(page, TONEBIN_SCREENSHOTS "/report-two-packs.png"),
              "verified " + std::to_string(n) + " of " + std::to_string(n));
}

TEST_F(ReportInBrowser, TheTableSortsFiltersAndOpensAnEntry) {
    const std::string page = folder / "report.html";
    ASSERT_EQ(tonepak({"report", example_pack, TONEBIN_EXAMPLES, page}).status, 0);
    const Bytes bytes = read_file(page);
    std::string html(bytes.begin(), bytes.end());
    // What a user does, played by a script after the page's own; what it sees goes into #status.
    const std::string user =
        "<script>\n"
        "const seen = [];\n"
        "const firstName = () => document.querySelector('#entries tbody td').textContent;\n"
        "const heads = document.querySelectorAll('#entries th');\n"
        "heads[2].click(); seen.push(firstName());\n"
        "heads[2].click(); seen.push(firstName());\n"
        "const filter = document.getElementById('filter');\n"
        "filter.value = 'voice/'; filter.dispatchEvent(new Event('input'));\n"
        "seen.push(document.querySelectorAll('#entries tbody tr').length);\n"
        "document.querySelector('#entries tbody tr').click();\n"
        "seen.push(document.getElementById('detail-name').textContent, document.getElementById('play-b').textContent);\n"
        "document.getElementById('status').textContent += ' | ' + seen.join(' | ');\n"
        "</script>\n";
    html.insert(html.rfind("</body>"), user);
    const std::string path = folder / "used.html";
    write_file(path, Bytes(html.begin(), html.end()));
    EXPECT_EQ(page_status(path), "verified 7 of 7 | SOUND/WIND.WAV | SOUND/HUM.WAV | 2 | VOICE/HELLO.WAV | source");
}

TEST_F(ReportInBrowser, ABrokenPageSaysSo) {
    const std::string page = folder / "report.html";
    ASSERT_EQ(tonepak({"report", example_pack, TONEBIN_EXAMPLES, page}).status, 0);
    const Bytes bytes = read_file(page);
    const std::string html(bytes.begin(), bytes.end());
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
        {"const code = i & 1 ? byte >> 4 : byte & 15;", "const code = i & 1 ? byte & 15 : byte >> 4;", "MISMATCH in 7 of 7"},
        {"JSON.parse(", "JSON.parze(", "script error: Uncaught TypeError: JSON.parze is not a function"},
    };
    for (const Break& broken : breaks) {
        const size_t at = html.find(broken.from);
        ASSERT_NE(at, std::string::npos) << broken.from;
        std::string patched = html;
        patched.replace(at, broken.from.size(), broken.to);
        const std::string path = folder / "broken.html";
        write_file(path, Bytes(patched.begin(), patched.end()));
        const std::string status = page_status(path);
        EXPECT_EQ(status.rfind(broken.status, 0), 0u) << status;
    }
}

}  // namespace
