/*
 * Lists X11 top windows a batch at a time and reads their titles, sending requests for many
 * windows before waiting on a reply, so that the windows share round trips. SendSurvey sends a
 * batch's first requests and records in its flags which were sent. The batch then goes either to
 * TakeSurvey, which takes the replies, or to DiscardSurvey, which drops them; both go by those
 * flags. TakeSurvey replaces a frame by the clients found in it, bounds the list, then has the
 * missing titles fetched. FetchTitleText stands apart from the batches and reads one window's
 * title at greater length.
 */
#include "platform/desktops/x11/batches.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "platform/desktops/x11/search.h"
#include "platform/desktops/titles/decode_text.h"
#include "platform/desktops/titles/title_cut.h"
#include "platform/os/posix/utf8_form.h"

namespace x11 {

namespace {

// Fetched alone, a title is read up to 64 KiB: more than a line needs, even
// padded with escapes; what follows shows as one U+FFFD.
constexpr uint32_t LongTitleLongs = 1 << 14;

// longs counts units of four bytes, as the protocol does: LongTitleLongs, 16384, asks for up to
// 65536 bytes. A longer property is cut there, and the reply's bytes_after tells so.
xcb_get_property_cookie_t RequestLegacyTitle(const Display &display, xcb_window_t window,
                                             uint32_t longs = TitleLongs) {
    return xcb_get_property(display.xcb, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, longs);
}

// Both names are asked at once, so the legacy one costs no second round trip; the choice between
// them waits for DecodeTitle.
TitleRequest RequestTitle(const Display &display, xcb_window_t window,
                          uint32_t longs = TitleLongs) {
    return {xcb_get_property(display.xcb, 0, window, display.netWmName, XCB_ATOM_ANY, 0, longs),
            RequestLegacyTitle(display, window, longs)};
}

// Frees both replies; *more where the property goes on and text has room.
size_t DecodeTitle(const Display &display, xcb_get_property_reply_t *name,
                   xcb_get_property_reply_t *legacy, char *text, size_t room, bool *whole,
                   bool *more = nullptr) {
    const xcb_get_property_reply_t *chosen = ChooseTitle(name, legacy);
    size_t length = 0;
    *whole = true;
    if (chosen != nullptr) {
        // partial means the server held bytes back, full that text ran out of room; either makes
        // the title not whole. Only the first without the second sets *more, since a full buffer
        // could not take the rest anyway.
        bool partial = chosen->bytes_after != 0, full = false;
        length = DecodeText(TitleType(chosen, name, display.textAtoms),
                            static_cast<const char *>(xcb_get_property_value(chosen)),
                            PropertyLength(chosen), partial, text, room, &full);
        *whole = !partial && !full;
        if (more != nullptr)
            *more = partial && !full;
    }
    // Freed only now, as chosen and the value decoded from it lie within these replies. Either may
    // be NULL, which free ignores.
    free(name);
    free(legacy);
    return length;
}

size_t TakeTitle(const Display &display, TitleRequest request, char *text, size_t room,
                 bool *whole, bool *more = nullptr) {
    xcb_get_property_reply_t *name = PropertyReply(display, request.name);
    xcb_get_property_reply_t *legacy = PropertyReply(display, request.legacy);
    return DecodeTitle(display, name, legacy, text, room, whole, more);
}

void TakeTitle(const Display &display, Title &title, xcb_window_t window, TitleRequest request) {
    title.window = window;
    title.fetched = true;
    title.length = TakeTitle(display, request, title.text, sizeof title.text, &title.whole);
}

// The titles and, where grouped, whether each managed window is viewable.
// WM_NAME is asked only where _NET_WM_NAME holds no text: the toolkits set
// both, so the request saved on most windows pays for the map state's.
void TakeTitlesAndGroups(const Display &display, std::vector<Title> &titles,
                         xcb_window_t active) {
    // With no active window there is nothing to group around: no attributes are asked and each
    // title's group stays as it was.
    bool grouped = active != XCB_NONE;
    // Each part takes three passes: send, take the names while sending for the legacy titles
    // needed, then take those. Waiting for a legacy title inside the second pass would cost a
    // round trip per window.
    for (size_t start = 0; start < titles.size(); start += WindowsPerPart) {
        size_t end = std::min(titles.size(), start + WindowsPerPart);
        xcb_get_property_cookie_t names[WindowsPerPart], legacies[WindowsPerPart];
        xcb_get_property_reply_t *nameReplies[WindowsPerPart] = {};
        bool legacy[WindowsPerPart] = {}, asked[WindowsPerPart] = {};
        xcb_get_window_attributes_cookie_t attributes[WindowsPerPart];
        for (size_t i = start; i < end; i++) {
            const Title &title = titles[i];
            if (!title.fetched)
                names[i - start] = xcb_get_property(display.xcb, 0, title.window,
                                                    display.netWmName, XCB_ATOM_ANY, 0, TitleLongs);
            // Also says whether attributes[i - start] was set, so the next pass must test it
            // before using that cookie.
            asked[i - start] = grouped && title.managed && title.window != active;
            if (asked[i - start])
                attributes[i - start] = xcb_get_window_attributes(display.xcb, title.window);
        }
        for (size_t i = start; i < end; i++) {
            Title &title = titles[i];
            if (!title.fetched) {
                xcb_get_property_reply_t *name = PropertyReply(display, names[i - start]);
                // A window gone has neither.
                legacy[i - start] = name != nullptr && !HasText(name);
                if (legacy[i - start]) {
                    // The textless reply is kept for DecodeTitle in the last pass, which frees it
                    // along with the legacy one.
                    nameReplies[i - start] = name;
                    legacies[i - start] = RequestLegacyTitle(display, title.window);
                } else {
                    title.fetched = true;
                    title.length = DecodeTitle(display, name, nullptr, title.text,
                                               sizeof title.text, &title.whole);
                }
            }
            if (!grouped)
                continue;
            if (title.window == active) {
                title.group = Group::Active;
            } else if (!asked[i - start]) {
                title.group = Group::NeverShown;
            } else {
                xcb_get_window_attributes_reply_t *reply =
                    AttributesReply(display, attributes[i - start]);
                // No reply, as from a window destroyed since, counts as Unshown.
                title.group = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE
                                  ? Group::Shown
                                  : Group::Unshown;
                free(reply);
            }
        }
        for (size_t i = start; i < end; i++)
            if (legacy[i - start]) {
                Title &title = titles[i];
                title.fetched = true;
                xcb_get_property_reply_t *reply = PropertyReply(display, legacies[i - start]);
                title.length = DecodeTitle(display, nameReplies[i - start], reply, title.text,
                                           sizeof title.text, &title.whole);
            }
    }
}

} // namespace

void SendSurvey(const Display &display, const Clients &clients, Pending &batch) {
    for (size_t i = 0; i < batch.count; i++) {
        xcb_window_t top = batch.tops[i];
        batch.named[i] = InClientList(clients, top);
        // batch.first + i is the window's place among all the tops, while the batch's own arrays
        // start at 0. A count of 1 settles the client without a search; 0, or 2 and more, still
        // needs the tree.
        batch.held[i] = !batch.named[i] && !clients.heldCount.empty() &&
                        clients.heldCount[batch.first + i] == 1;
        // Once there is a client list, a top not in it may prove a frame, whose own title would go
        // unused; it is fetched later if the window lists itself.
        batch.titled[i] = batch.named[i] || clients.listed.empty();
        if (!batch.named[i] && !batch.held[i]) {
            batch.states[i] = RequestState(display, top);
            batch.trees[i] = xcb_query_tree(display.xcb, top);
        }
        if (batch.titled[i])
            batch.titles[i] = RequestTitle(display, top);
    }
}

// The conditions must match SendSurvey's: a cookie not sent holds no valid sequence, and a reply
// neither taken nor discarded stays queued in xcb.
void DiscardSurvey(const Display &display, const Pending &batch) {
    for (size_t i = 0; i < batch.count; i++) {
        if (!batch.named[i] && !batch.held[i]) {
            xcb_discard_reply(display.xcb, batch.states[i].sequence);
            xcb_discard_reply(display.xcb, batch.trees[i].sequence);
        }
        if (batch.titled[i]) {
            xcb_discard_reply(display.xcb, batch.titles[i].name.sequence);
            xcb_discard_reply(display.xcb, batch.titles[i].legacy.sequence);
        }
    }
}

void TakeSurvey(const Display &display, Listing &listing, const Pending &batch) {
    const Clients &listed = listing.clients;
    Title *own = listing.ownTitles;
    std::vector<Title> &titles = listing.titles;
    size_t count = batch.count;
    bool exists[WindowsPerPart], stated[WindowsPerPart];
    std::vector<Candidate> candidates, clients;
    for (size_t i = 0; i < count; i++) {
        xcb_window_t top = batch.tops[i];
        exists[i] = true;
        stated[i] = false;
        if (batch.held[i]) {
            // Its one client, named by the manager, needs no request.
            candidates.emplace_back();
            candidates.back().top = i;
            candidates.back().window = listed.heldClient[batch.first + i];
        } else if (!batch.named[i]) {
            xcb_get_property_reply_t *state = PropertyReply(display, batch.states[i]);
            xcb_query_tree_reply_t *tree = TreeReply(display, batch.trees[i]);
            // No reply means the window is gone, and it will not list itself. A reply of type
            // XCB_NONE means it exists without the property, so its children are searched for a
            // client.
            exists[i] = state != nullptr;
            stated[i] = state != nullptr && state->type != XCB_NONE;
            if (state != nullptr && state->type == XCB_NONE && tree != nullptr) {
                // Under a known manager, one holding no listed client is a
                // bar or menu (icewm's, i3's, fluxbox's): searched shallow.
                size_t from = candidates.size();
                AddChildren(tree, nullptr, i, candidates, listing.cut);
                if (!listed.heldCount.empty() && listed.heldCount[batch.first + i] == 0)
                    for (size_t c = from; c < candidates.size(); c++)
                        candidates[c].shallow = true;
            }
            free(state);
            free(tree);
        }
        if (batch.titled[i]) {
            TakeTitle(display, own[i], top, batch.titles[i]);
        } else {
            own[i].window = top;
            // Leaves the title to TakeTitlesAndGroups, which asks for those not yet fetched.
            own[i].fetched = false;
        }
    }
    FindClients(display, listed, candidates, clients, listing.cut);

    // A frame lists its clients; a window with none found lists itself.
    titles.clear();
    titles.reserve(count + clients.size());
    // One cursor serves all the tops, so clients must come grouped by top in ascending order; one
    // out of order would stall it and lose those after it.
    size_t next = 0;
    for (size_t i = 0; i < count; i++) {
        bool framed = false;
        for (; next < clients.size() && clients[next].top == i; next++) {
            framed = true;
            titles.emplace_back();
            titles.back().window = clients[next].window;
            titles.back().managed = true;
        }
        if (!framed && exists[i]) {
            titles.push_back(own[i]);
            // A window listing itself counts as managed if the client list names it or it carries
            // the state property.
            titles.back().managed = batch.named[i] || stated[i];
        }
    }
    // Cut before the titles are fetched, so that dropped windows cost no further requests. Were
    // the bound 100 with 90 listed, 15 new titles would be cut to 10, and listed would end at
    // exactly 100.
    if (titles.size() > MaxKeptObjects - listing.listed) {
        titles.resize(MaxKeptObjects - listing.listed);
        listing.cut = true;
    }
    listing.listed += titles.size();
    TakeTitlesAndGroups(display, titles, listing.active);
    listing.nextTitle = 0;
}

// count sizes the buffer and so must not be negative. more starts false because DecodeTitle leaves
// it alone when neither property can be used.
int FetchTitleText(const Display &display, xcb_window_t window, char *text, int count) {
    std::vector<char> decoded(static_cast<size_t>(count));
    bool whole, more = false;
    size_t length = TakeTitle(display, RequestTitle(display, window, LongTitleLongs),
                              decoded.data(), decoded.size(), &whole, &more);
    char replacement[4];
    size_t size = EncodeUtf8(0xFFFD, replacement);
    // U+FFFD takes three bytes in UTF-8. With a count of 256, a length of 252 gives 255 and gets
    // the mark; 253 gives 256 and goes without.
    if (more && length + size < decoded.size()) {  // within the count - 1 bytes kept
        memcpy(decoded.data() + length, replacement, size);
        length += size;
    }
    return CopyTitle(text, count, decoded.data(), length);
}

} // namespace x11
