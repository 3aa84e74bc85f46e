// The JavaScript half of the browser backend's storage: the template
// folder, mounted from IndexedDB by the page (web/page.js), each write of a
// file written through to IndexedDB under the folder's Web Lock. Linked into
// kalmir.js with --js-library.

mergeInto(LibraryManager.library, {
  $KalmirStorage: {
    dirty: null,      // template files written and not yet in the storage (a Set)
    tracking: true,   // writes are counted (not while the storage is read in)
    // The folder of the templates, mounted by the page (web/page.js).
    folder: '/templates',
    lockName: 'kalmir-templates',
    // Runs `work` (which calls its argument when done) under the Web Lock
    // of the template folder, where the browser has Web Locks.
    locked: function(mode, work, done) {
      if (typeof navigator !== 'undefined' && navigator.locks) {
        navigator.locks.request(KalmirStorage.lockName, {mode: mode}, function() {
          return new Promise(function(resolve) { work(resolve); });
        }).then(done, done);
      } else {
        work(done);
      }
    },
    openInFolder: function() {
      return FS.streams.some(function(s) {
        return s && s.path && s.path.indexOf(KalmirStorage.folder + '/') === 0;
      });
    },
    // Reads the folder afresh from IndexedDB, unless a template file is open
    // (the program is in the middle of an operation on it) or holds writes
    // not yet in the storage, which the older copy there would undo. Call
    // it under the folder's lock.
    readIn: function(done) {
      if (KalmirStorage.openInFolder() || KalmirStorage.dirty.size > 0) return done();
      KalmirStorage.tracking = false;
      FS.syncfs(true, function(err) {
        KalmirStorage.tracking = true;
        if (err) console.error('kalmir: storage', err);
        done();
      });
    },
    // Writes the files written since the last time into IndexedDB, each as
    // IDBFS keeps it: only those files, so a tab never puts back an older
    // copy of a file another tab has changed since. Call it under the
    // folder's exclusive lock. `done` gets the error, if the storage
    // refused the writes; the files then stay marked as not yet written.
    writeOut: function(done) {
      var paths = Array.from(KalmirStorage.dirty);
      KalmirStorage.dirty.clear();
      var failed = function(err) {
        console.error('kalmir: storage', err);
        paths.forEach(function(path) { KalmirStorage.dirty.add(path); });
        done(err || new Error('the storage refused the write'));
      };
      IDBFS.getDB(KalmirStorage.folder, function(err, db) {
        if (err) return failed(err);
        var tx = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
        var store = tx.objectStore(IDBFS.DB_STORE_NAME);
        tx.oncomplete = function() { done(null); };
        tx.onerror = tx.onabort = function(e) {
          if (e && e.preventDefault) e.preventDefault();
          failed(tx.error);
        };
        paths.forEach(function(path) {
          var lookup = FS.analyzePath(path);
          if (!lookup.exists) {
            store.delete(path);
            return;
          }
          IDBFS.loadLocalEntry(path, function(err, entry) {
            if (!err) store.put(entry, path);
          });
        });
      });
    },
  },

  kalmir_web_storage_dirty__deps: ['$KalmirStorage'],
  kalmir_web_storage_dirty: function() {
    return KalmirStorage.dirty.size > 0 ? 1 : 0;
  },

  // Writes the files written since the last time into IndexedDB, under the
  // folder's lock (KalmirStorage.writeOut).
  kalmir_web_storage_persist__deps: ['$KalmirStorage'],
  kalmir_web_storage_persist: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      KalmirStorage.locked('exclusive', KalmirStorage.writeOut, function() {
        if (window.kalmirPage) window.kalmirPage.storageChanged();
        wakeUp();
      });
    });
  },

  // Reads the folder afresh from IndexedDB before the program looks a file up.
  kalmir_web_storage_refresh__deps: ['$KalmirStorage'],
  kalmir_web_storage_refresh: function() {
    if (KalmirStorage.openInFolder() || KalmirStorage.dirty.size > 0) return;
    return Asyncify.handleSleep(function(wakeUp) {
      KalmirStorage.locked('shared', KalmirStorage.readIn, wakeUp);
    });
  },

});

// Set up with the runtime: the file operations that change a file are
// wrapped, so the backend knows what to write through to IndexedDB.
LibraryManager.library.$KalmirStorage__deps = ['$FS', '$IDBFS', '$PATH_FS'];
LibraryManager.library.$KalmirStorage__postset = [
  'KalmirStorage.dirty = new Set();',
  // The page's Templates panel reads and changes the folder through these,
  // under the same lock as the program.
  'window.kalmirStorage = {',
  '  read: function(done) { KalmirStorage.locked("shared", KalmirStorage.readIn, done); },',
  // `done` gets what `change` returned, and the storage's error if it
  // refused the write (the change then stays in this tab, to be written
  // with the next).
  '  change: function(change, done) {',
  '    var result, error = null;',
  '    KalmirStorage.locked("exclusive", function(release) {',
  '      KalmirStorage.readIn(function() {',
  '        try { result = change(); } finally {',
  '          KalmirStorage.writeOut(function(err) { error = err || null; release(); });',
  '        }',
  '      });',
  '    }, function() { done(result, error); });',
  '  },',
  '};',
  'addOnInit(function() {',
  // A file's fsync (the program's store of a template ends with one) would
  // have IDBFS write the whole folder from this tab's copy, outside the
  // lock, putting back older copies of files another tab changed and taking
  // away those it added. It writes what this tab changed instead, under the
  // folder's lock; the fsync still returns only once that is stored, and
  // fails if it could not be. Reading the folder in (populate) stays as is.
  '  var syncfs = IDBFS.syncfs;',
  '  IDBFS.syncfs = function(mount, populate, callback) {',
  '    if (populate) return syncfs.apply(this, arguments);',
  '    var result = null;',
  '    KalmirStorage.locked("exclusive", function(release) {',
  '      KalmirStorage.writeOut(function(err) { result = err; release(); });',
  '    }, function() { callback(result); });',
  '  };',
  '  function mark(path) {',
  '    if (KalmirStorage.tracking && path && path.indexOf(KalmirStorage.folder + "/") === 0) KalmirStorage.dirty.add(path);',
  '  }',
  '  var write = FS.write, truncate = FS.truncate, unlink = FS.unlink, rename = FS.rename;',
  '  FS.write = function(stream) { mark(stream.path); return write.apply(this, arguments); };',
  '  FS.truncate = function(path) { mark(typeof path === "string" ? PATH_FS.resolve(path) : FS.getPath(path)); return truncate.apply(this, arguments); };',
  '  FS.unlink = function(path) { var r = unlink.apply(this, arguments); mark(PATH_FS.resolve(path)); return r; };',
  '  FS.rename = function(from, to) { var r = rename.apply(this, arguments); mark(PATH_FS.resolve(from)); mark(PATH_FS.resolve(to)); return r; };',
  '});',
].join('\n');
