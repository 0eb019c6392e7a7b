// Library overrides for the page's build.
mergeInto(LibraryManager.library, {
  // With Asyncify, Emscripten's fsync would wait for a whole IndexedDB sync and
  // so unwind through the file writer, which is not instrumented. The files
  // live in memory; the page writes the directory back after each save
  // (Module.page.persist), so a sync here has nothing to wait for.
  fd_sync__sig: 'ii',
  fd_sync: function(fd) {
    return 0;
  },
});
