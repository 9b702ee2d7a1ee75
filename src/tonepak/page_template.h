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

// How often `part` stands in `text`, without overlaps; an empty part never does.
constexpr size_t occurrences(std::string_view text, std::string_view part) {
    size_t count = 0;
    if (part.empty()) return count;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Whether `text` holds `part` in any case of A to Z, as HTML matches a tag's name.
constexpr bool contains_in_any_case(std::string_view text, std::string_view part) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t at = 0; at + part.size() <= text.size(); ++at) {
        size_t matched = 0;
        while (matched < part.size() && lower(text[at + matched]) == lower(part[matched])) ++matched;
        if (matched == part.size()) return true;
    }
    return false;
}

// `page` cut at its markers, which must each stand in it exactly once, in the
// order given: the data a script reads must come before the script.
template <size_t N>
constexpr PageTemplate<N> cut_template(std::string_view page, const std::array<std::string_view, N>& markers) {
    PageTemplate<N> cut;
    size_t from = 0;
    for (size_t i = 0; i < N; ++i) {
        const size_t count = occurrences(page, markers[i]);
        const size_t at = page.find(markers[i]);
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
