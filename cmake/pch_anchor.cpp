// The one source of the targets that make the shared precompiled headers.
