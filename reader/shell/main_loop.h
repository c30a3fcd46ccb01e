// MainLoop: the menu screen's loop with the article loop inside it, the button poll, the
// release wait and the music switch.
#pragma once

#include <cstdint>

namespace reader {

struct Reader;

// Waits for any mouse button, then gives the number of the main button under the pointer
// (asked from 6 down to 1, so the higher number wins where two overlap), 0 for none.
uint8_t PollButtons(Reader& reader);

// Returns once no mouse button is held. (The original waited only while the left button
// alone was held, so a right press turned page after page while it lasted.)
void WaitRelease(Reader& reader);

// Music n (1..3): nothing with SoundOff. Stops and frees the module that plays, moves the
// pressed look to button n + 3, waits for the release, then loads module n and starts it
// from its beginning (also when it is the one that played).
void SelectMusic(Reader& reader, uint8_t n);

// The menu loop: returns when the exit button is pressed on the menu screen.
void MainLoop(Reader& reader);

// The article loop, for the article just shown: page buttons with their press feedback and
// the music buttons; returns when the exit button is pressed (still held).
void ArticleLoop(Reader& reader);

}  // namespace reader
