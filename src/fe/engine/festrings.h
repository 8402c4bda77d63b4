// The front end's built-in texts and the one way every object turns a text
// id into the text it shows.
#pragma once

constexpr int FESTRING_COUNT = 297;

// Built-in text n (1..297); the empty text for any other number.
const char* getfestring(int n);
// A text id as the layouts and screens give it: -n is built-in text n, a
// positive id is the language string of that text id, 0 the empty text. An
// id the language table has no string for gives the empty text.
const char* getfetextbyid(int id);
