// Which page a layout view shows and where: the page under its scroll position, a page
// located in the page set the view shows, and the switch between the layout's document
// pages and one master page, which keeps the document-page position for the way back.
#pragma once

#include <cstdint>

#include "document/document_pages.h"

class LayoutView;

// The status byte's page-number bit (without it there are no page numbers to report)
// and the bit a switch of page sets clears.
constexpr uint8_t kStatusPageNumbers = 0x40;
constexpr uint8_t kStatusPageSetBit = 0x02;

// locatePage on the view's document in the page set the view shows.
PageLocation* locatePageInView(const LayoutView& view, PageLocation* out, int32_t page, bool documentFlag);
// The spread under the scroll position: the master page's while one is shown, else the
// document spread of the row (the last for a row past them); null when there is none.
SpreadRecord* spreadAtScroll(const LayoutView& view);
// The page under the scroll position: the row's spread (the master's while one is shown),
// then its first page whose left edge is not left of the horizontal scroll (else its
// last). 0 without page numbers or without such a spread.
int16_t pageNumberAtScroll(const LayoutView& view);
// The page's index among all pages, masters first.
int16_t absolutePageAtScroll(const LayoutView& view);
// Shows master page m (1-based), or the document pages again for 0; answers 0, or the
// non-zero code of leaving the master page. Never marks the document changed.
int16_t showMasterPage(LayoutView& view, int32_t m, bool redraw);
