// A page made from a template whose markers each stand for a text put in
// their place. The template is cut at compile time, so a marker missing,
// repeated or out of place stops the build instead of leaving a page without
// its script.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

enum class TemplateFault { none, missing, repeated, out_of_order };

template <size_t N>
struct PageTemplate {
    std::array<std::string_view, N + 1> pieces{};  // the text before, between and after the markers
    TemplateFault fault = TemplateFault::none;
    size_t faulty_marker = 0;  // which marker, when there is a fault
};

// Where `part` first stands in `text` from `from` on, in any case of A to Z
// when `any_case`, or npos. Written out rather than string_view::find, which
// GCC can't evaluate at compile time on a global array under the sanitizers.
constexpr size_t find_text(std::string_view text, std::string_view part, size_t from, bool any_case = false) {
    const auto fold = [any_case](char c) { return any_case && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t at = from; at + part.size() <= text.size(); ++at) {
        size_t matched = 0;
        while (matched < part.size() && fold(text[at + matched]) == fold(part[matched])) ++matched;
        if (matched == part.size()) return at;
    }
    return std::string_view::npos;
}

// How often `part` stands in `text`, without overlaps; an empty part never does.
constexpr size_t occurrences(std::string_view text, std::string_view part) {
    size_t count = 0;
    if (part.empty()) return count;
    for (size_t at = find_text(text, part, 0); at != std::string_view::npos; at = find_text(text, part, at + part.size())) {
        ++count;
    }
    return count;
}

// Whether `text` holds `part` in any case of A to Z, as HTML matches a tag's name.
constexpr bool contains_in_any_case(std::string_view text, std::string_view part) {
    return find_text(text, part, 0, true) != std::string_view::npos;
}

// `page` cut at its markers, which must each stand in it exactly once, in the
// order given: the data a script reads must come before the script.
template <size_t N>
constexpr PageTemplate<N> cut_template(std::string_view page, const std::array<std::string_view, N>& markers) {
    PageTemplate<N> cut;
    size_t from = 0;
    for (size_t i = 0; i < N; ++i) {
        const size_t count = occurrences(page, markers[i]);
        const size_t at = find_text(page, markers[i], 0);
        if (count != 1 || at < from) {
            cut.fault = count == 0 ? TemplateFault::missing : count > 1 ? TemplateFault::repeated : TemplateFault::out_of_order;
            cut.faulty_marker = i;
            return cut;
        }
        cut.pieces[i] = page.substr(from, at - from);
        from = at + markers[i].size();
    }
    cut.pieces[N] = page.substr(from);
    return cut;
}

// The page with texts[i] in place of marker i, from a template cut without a fault.
template <size_t N>
std::string fill_template(const PageTemplate<N>& cut, const std::array<std::string_view, N>& texts) {
    size_t size = cut.pieces[N].size();
    for (size_t i = 0; i < N; ++i) size += cut.pieces[i].size() + texts[i].size();
    std::string page;
    page.reserve(size);
    for (size_t i = 0; i < N; ++i) page.append(cut.pieces[i]).append(texts[i]);
    return page.append(cut.pieces[N]);
}
