// Owns the precompiled header that every test program uses; it holds no code of its own.
