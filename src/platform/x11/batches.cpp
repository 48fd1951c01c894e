#include "batches.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "managers.h"
#include "search.h"
#include "utf8.h"

namespace x11 {

std::vector<Title> Titles;
size_t NextTitle;
Pending Batches[2];

namespace {

// A title asked for on its own is read up to 64 KiB: more than any title
// needs to give a line, even one padded out with escape sequences, and so
// little that a title of many MiB costs no more. What the decoded bytes
// leave of the line past them is one U+FFFD.
constexpr uint32_t LongTitleLongs = 1 << 14;

// The titles of a batch's top-level windows, used where one stands for
// itself.
Title OwnTitles[Batch];

TitleRequest RequestTitle(xcb_window_t window, uint32_t longs = TitleLongs) {
    return {xcb_get_property(Connection, 0, window, NetWmName, XCB_ATOM_ANY, 0, longs),
            xcb_get_property(Connection, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, longs)};
}

// Decodes the chosen one of a title's two properties into text; frees both
// replies. Returns the decoded length and whether the title is all there,
// and sets *more where the property went on past the bytes asked for and
// the text has room left.
size_t TakeTitle(TitleRequest request, char *text, size_t room, bool *whole,
                 bool *more = nullptr) {
    xcb_get_property_reply_t *name = PropertyReply(request.name);
    xcb_get_property_reply_t *legacy = PropertyReply(request.legacy);
    const xcb_get_property_reply_t *chosen = ChooseTitle(name, legacy);
    size_t length = 0;
    *whole = true;
    if (chosen != nullptr) {
        bool partial = chosen->bytes_after != 0, full = false;
        length = DecodeText(TitleType(chosen, name, TextAtoms),
                            static_cast<const char *>(xcb_get_property_value(chosen)),
                            PropertyLength(chosen), partial, text, room, &full);
        *whole = !partial && !full;
        if (more != nullptr)
            *more = partial && !full;
    }
    free(name);
    free(legacy);
    return length;
}

void TakeTitle(Title &title, xcb_window_t window, TitleRequest request) {
    title.window = window;
    title.fetched = true;
    title.length = TakeTitle(request, title.text, sizeof title.text, &title.whole);
}

} // namespace

void SendSurvey(Pending &batch) {
    for (size_t i = 0; i < batch.count; i++) {
        xcb_window_t top = batch.tops[i];
        batch.named[i] = InClientList(top);
        batch.held[i] = !batch.named[i] && !HeldCount.empty() &&
                        HeldCount[batch.first + i] == 1;
        batch.titled[i] = batch.named[i] || ClientList.empty();
        if (!batch.named[i] && !batch.held[i]) {
            batch.states[i] = RequestState(top);
            batch.trees[i] = xcb_query_tree(Connection, top);
        }
        if (batch.titled[i])
            batch.titles[i] = RequestTitle(top);
    }
}

void DiscardSurvey(const Pending &batch) {
    for (size_t i = 0; i < batch.count; i++) {
        if (!batch.named[i] && !batch.held[i]) {
            xcb_discard_reply(Connection, batch.states[i].sequence);
            xcb_discard_reply(Connection, batch.trees[i].sequence);
        }
        if (batch.titled[i]) {
            xcb_discard_reply(Connection, batch.titles[i].name.sequence);
            xcb_discard_reply(Connection, batch.titles[i].legacy.sequence);
        }
    }
}

void TakeSurvey(const Pending &batch) {
    size_t count = batch.count;
    bool exists[Batch];
    std::vector<Candidate> candidates, clients;
    for (size_t i = 0; i < count; i++) {
        xcb_window_t top = batch.tops[i];
        exists[i] = true;
        if (batch.held[i]) {
            // Its one client, which the manager names, is taken without a
            // request.
            candidates.emplace_back();
            candidates.back().top = i;
            candidates.back().window = HeldClient[batch.first + i];
        } else if (!batch.named[i]) {
            xcb_get_property_reply_t *state = PropertyReply(batch.states[i]);
            xcb_query_tree_reply_t *tree = TreeReply(batch.trees[i]);
            exists[i] = state != nullptr;
            if (state != nullptr && state->type == XCB_NONE && tree != nullptr)
                AddChildren(tree, nullptr, i, candidates);
            free(state);
            free(tree);
        }
        if (batch.titled[i]) {
            TakeTitle(OwnTitles[i], top, batch.titles[i]);
        } else {
            OwnTitles[i].window = top;
            OwnTitles[i].fetched = false;
        }
    }
    FindClients(candidates, clients);

    // A frame lists its clients; a window with none found lists itself.
    Titles.clear();
    Titles.reserve(count + clients.size());
    size_t next = 0;
    for (size_t i = 0; i < count; i++) {
        bool framed = false;
        for (; next < clients.size() && clients[next].top == i; next++) {
            framed = true;
            Titles.emplace_back();
            Titles.back().window = clients[next].window;
        }
        if (!framed && exists[i])
            Titles.push_back(OwnTitles[i]);
    }
    // The clients' own titles, batch by batch.
    for (size_t start = 0; start < Titles.size(); start += Batch) {
        size_t end = std::min(Titles.size(), start + Batch);
        TitleRequest requests[Batch];
        for (size_t i = start; i < end; i++)
            if (!Titles[i].fetched)
                requests[i - start] = RequestTitle(Titles[i].window);
        for (size_t i = start; i < end; i++)
            if (!Titles[i].fetched)
                TakeTitle(Titles[i], Titles[i].window, requests[i - start]);
    }
    NextTitle = 0;
}

int FetchTitleText(xcb_window_t window, char *text, int count) {
    std::vector<char> decoded(static_cast<size_t>(count));
    bool whole, more = false;
    size_t length = TakeTitle(RequestTitle(window, LongTitleLongs), decoded.data(),
                              decoded.size(), &whole, &more);
    char replacement[4];
    size_t size = EncodeUtf8(0xFFFD, replacement);
    if (more && length + size < decoded.size()) {  // within the count - 1 bytes kept
        memcpy(decoded.data() + length, replacement, size);
        length += size;
    }
    return CopyTitle(text, count, decoded.data(), length);
}

} // namespace x11
