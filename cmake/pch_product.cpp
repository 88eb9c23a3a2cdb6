// Owns the precompiled header that the product's libraries and modules use; no code of its own.
