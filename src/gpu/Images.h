// Decoded images shared by file name and sampling settings.
#pragma once

// Frees every decoded image that is still held.
void FreeAllImages();
