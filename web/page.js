// The page around the program: the canvas's place, full screen, the
// template folder's storage, the end of a session, the files panel and the
// service worker. The program itself is kalmir.js (the browser backend's
// JavaScript half is platform/backends/web/web_library.js).
'use strict';

(function() {
  var canvas = document.getElementById('screen');
  var folder = '/templates';
  var recordSize = 433;
  var running = false;

  // The largest 4:3 rectangle of the page, centred.
  function layout() {
    var w = window.innerWidth, h = window.innerHeight;
    var width = w, height = Math.floor(w * 3 / 4);
    if (height > h) { height = h; width = Math.floor(h * 4 / 3); }
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    canvas.style.left = Math.floor((w - width) / 2) + 'px';
    canvas.style.top = Math.floor((h - height) / 2) + 'px';
  }
  window.addEventListener('resize', layout);
  layout();

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
      return;
    }
    var done = document.documentElement.requestFullscreen({navigationUI: 'hide'});
    // In full screen Esc belongs to the program (where the Keyboard Lock API is there).
    if (done && navigator.keyboard && navigator.keyboard.lock) {
      done.then(function() { return navigator.keyboard.lock(['Escape']); }).catch(function() {});
    }
  }
  document.getElementById('full').addEventListener('click', function() {
    toggleFullScreen();
    canvas.focus();
  });

  function sessionEnded(exitCode) {
    running = false;
    document.getElementById('ended-text').textContent =
        exitCode === 255 ? 'It was ended with Ctrl-Break.' :
        exitCode === 1 ? 'The graphics screen could not be opened.' : '';
    document.getElementById('ended').classList.add('shown');
    document.getElementById('again').focus();
    if (document.fullscreenElement) document.exitFullscreen();
    window.kalmirEnded = exitCode;
  }
  document.getElementById('again').addEventListener('click', function() {
    window.location.reload();
  });

  // --- The files panel ---------------------------------------------------

  function message(text) { document.getElementById('message').textContent = text; }

  function listFiles() {
    var list = document.getElementById('files');
    list.textContent = '';
    var names = FS.readdir(folder).filter(function(n) {
      return n !== '.' && n !== '..' && FS.isFile(FS.stat(folder + '/' + n).mode);
    }).sort();
    if (names.length === 0) list.textContent = 'No template file yet.';
    names.forEach(function(name) {
      var item = document.createElement('li');
      var link = document.createElement('button');
      link.type = 'button';
      link.textContent = 'Download ' + name;
      link.addEventListener('click', function() {
        var bytes = FS.readFile(folder + '/' + name);
        var url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
        var a = document.createElement('a');
        a.href = url;
        a.download = name;
        a.click();
        setTimeout(function() { URL.revokeObjectURL(url); }, 1000);
      });
      item.appendChild(link);
      list.appendChild(item);
    });
  }

  function storageChanged() {
    if (document.getElementById('templates').classList.contains('shown')) listFiles();
  }

  document.getElementById('files-button').addEventListener('click', function() {
    message('');
    // Another tab may have stored something meanwhile.
    FS.syncfs(true, function() {
      listFiles();
      document.getElementById('templates').classList.add('shown');
    });
  });
  document.getElementById('close-files').addEventListener('click', function() {
    document.getElementById('templates').classList.remove('shown');
    canvas.focus();
  });
  // The panel's keys are the panel's, not the program's.
  document.getElementById('templates').addEventListener('keydown', function(e) {
    e.stopPropagation();
  });

  document.getElementById('upload').addEventListener('change', function(e) {
    var file = e.target.files[0];
    e.target.value = '';
    if (!file) return;
    var name = file.name;
    if (!/^[^\/\\]{1,126}$/.test(name)) {
      message('Not added: "' + name + '" cannot be a template file name.');
      return;
    }
    file.arrayBuffer().then(function(buffer) {
      var bytes = new Uint8Array(buffer);
      // A template file is whole 433-byte records; each begins with its
      // name's length (1 to 20) and then the phrase count.
      var valid = bytes.length > 0 && bytes.length % recordSize === 0;
      for (var at = 0; valid && at < bytes.length; at += recordSize) {
        if (bytes[at] > 20) valid = false;
      }
      if (!valid) {
        message('Not added: ' + name + ' is not a template file (whole records of ' + recordSize +
                ' bytes). Nothing was changed.');
        return;
      }
      var path = folder + '/' + name;
      if (FS.analyzePath(path).exists &&
          !window.confirm('A template file named ' + name + ' is already kept here. Replace it?')) {
        message('Not added: ' + name + ' was kept as it was.');
        return;
      }
      FS.writeFile(path, bytes);
      navigator.locks.request('kalmir-templates', function() {
        return new Promise(function(resolve) { FS.syncfs(false, resolve); });
      }).then(function() {
        message('Added ' + name + '.');
        listFiles();
      });
    });
  });

  // --- Start ---------------------------------------------------------------

  window.kalmirPage = {
    layout: layout,
    toggleFullScreen: toggleFullScreen,
    sessionEnded: sessionEnded,
    storageChanged: storageChanged,
  };

  // kalmir.js reads this when it loads: mount the template folder from the
  // browser's storage, then run the session.
  window.Module = {
    noInitialRun: true,
    print: function(text) { console.log(text); },
    printErr: function(text) { console.warn(text); },
    onRuntimeInitialized: function() {
      FS.mkdir(folder);
      FS.mount(IDBFS, {}, folder);
      FS.chdir(folder);
      FS.syncfs(true, function(err) {
        if (err) console.error('kalmir: storage', err);
        running = true;
        canvas.focus();
        Module.callMain([]);
      });
    },
  };

  // Closing or reloading the tab ends the session at once; the warning
  // gives a person the chance to stay.
  window.addEventListener('beforeunload', function(e) {
    if (running && window.kalmirWarnOnLeave) { e.preventDefault(); e.returnValue = ''; }
  });

  if ('serviceWorker' in navigator && window.isSecureContext) {
    navigator.serviceWorker.register('service-worker.js').catch(function(e) {
      console.warn('kalmir: no offline copy', e);
    });
  }
})();
