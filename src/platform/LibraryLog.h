#pragma once

// Quiets FFmpeg's own logging for the whole process, once: the libraries would otherwise print
// every damaged packet to the terminal; failures reach the user through Miravel's errors instead.
void silenceLibraryLog();
