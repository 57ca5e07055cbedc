// Carries the precompiled header that every test executable reuses (GoogleTest is the costly part).
