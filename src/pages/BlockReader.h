// The reader of result pages whose results each stand in a block of their own, with the title
// in the block's first heading: what differs between such engines is given as rules.
#pragma once

#include <string_view>
#include <vector>

#include "pages/PageReading.h"
#include "text/Text.h"

namespace kf {

struct BlockRules {
    std::string_view blockClass; // an element with this class is a result block
    std::string_view heading; // the heading element that holds the title: "h2", "h3"
    // The attribute of an element in the block that names the result's real address; empty: none.
    std::string_view realAddressAttribute;
    std::string_view countClass; // the element whose text holds the count
    std::string_view noResultClass; // an element of the no-result page, by class or by id
    std::string_view noResultId;
    std::string_view checkClass; // an element of the check page, by class or by id
    std::string_view checkId;
};

struct BlockReading {
    // At most kMaxRowsPerPage, in page order. A title is the heading's text (tags left out,
    // entities decoded, blanks folded); the link is the href of the heading's first anchor, or of
    // the anchor that wraps the heading; the real address the first value of the rule's attribute
    // in the block, all as the page writes them.
    std::vector<ResultRow> rows;
    Text countText; // the first number ("69,100") in the count element's text; empty when none
    bool holdsNoResultMarker = false;
    bool holdsCheckMarker = false;
};

// One walk over the page; bounded time and memory, linear in the page's size, on any input.
BlockReading ReadBlocks(std::string_view pageAsFetched, const BlockRules& rules);

// A reading as the search core takes it: titles as shown, links and real addresses through the
// gate every page address passes (a real address only when it is an http or https one).
PageReading PageReadingOf(BlockReading blocks, PageForm form);

} // namespace kf
