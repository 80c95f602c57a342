#pragma once
// The record of every translatable text, bound to the translator at start-up.
// Its texts come with the language files; until then it holds none.
struct TTranslation {};
