// Keeps the application library non-empty before it has sources of its own.
