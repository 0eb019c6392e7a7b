// Library overrides for the page's build.
mergeInto(LibraryManager.library, {
  // With Asyncify, an fsync that waited would unwind through the file writer,
  // which is not instrumented. The files live in memory; the page writes each
  // saved file to IndexedDB after the save (Module.page.written), so a sync
  // here has nothing to wait for.
  fd_sync__sig: 'ii',
  fd_sync: function(fd) {
    return 0;
  },
});
