#pragma once
// The text input's display lines kept in step with its text: a paint that follows a run of edits
// applies them to the painted copy of the text and wraps and shapes again only the lines each edit
// can change, splicing them into the kept lines; any other change of the text is found by
// comparing the texts, and a change of width or style wraps the whole text afresh. The lines are
// always those of wrapping the whole text (text_wrap.h), each shaped from its own text.

#include <string>
#include <vector>

#include "app/components/text_editing/edit_effects.h"
#include "app/components/text_editing/shaped_row_cache.h"
#include "app/components/text_input/text_input.h"
#include "ui/text.h"

namespace vy::app {

// The painted text becomes `displayed` at `width` and in `style`: nothing is wrapped when all three
// are those of the record.
void wrap_displayed(TextInput::PaintRecord& painted, const std::string& displayed, float width,
                    const RowStyle& style, ui::TextSystem& text_system);

// The painted text takes `edits`, in order (each as ContentEdit says, on the text the edit before
// left), at the record's width and style; the record holds a wrap of a non-empty text, and the
// edited text is not empty either.
void wrap_edits(TextInput::PaintRecord& painted, const std::vector<ContentEdit>& edits,
                ui::TextSystem& text_system);

}  // namespace vy::app
