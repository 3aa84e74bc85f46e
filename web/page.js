// The page around the program: the canvas's place, full screen, the
// template folder's storage, the end of a session, the files panel and the
// service worker. The program itself is kalmir.js (the browser backend's
// JavaScript half is platform/backends/web/web_library.js).
'use strict';

(function() {
  var canvas = document.getElementById('screen');
  var folder = '/templates';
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
  // The program does the work (platform/backends/web/web_templates.cpp): it
  // writes a file's text, checks an upload and imports a text as
  // `kalmir templates` does. An upload's bytes wait for it in a file outside
  // the template folder.

  var uploadPath = '/tmp/kalmir-upload';
  var textPath = '/tmp/kalmir-text';

  // One line, or a line and its details below it.
  function message(text) { document.getElementById('message').textContent = text; }

  // The browser's storage refused a write (full, or private browsing): the
  // file is in this page until it closes, and is written with the next
  // change that the storage takes.
  function notKept(name, error) {
    return name + ' is not kept yet: the browser\'s storage refused it (' +
        (error && error.name ? error.name : String(error)) + '). It stays while this page is ' +
        'open; download it to keep a copy.';
  }

  // Calls one of the program's panel functions; its reply is "ok" or "no",
  // then lines to tell.
  function ask(name, args) {
    var lines = window.kalmirCall(name, args).split('\n');
    return {ok: lines[0] === 'ok', lines: lines.slice(1)};
  }

  // A name the template folder can hold: the form types names of 1 to 126 characters.
  function validName(name) { return /^[^\/\\]{1,126}$/.test(name) && name !== '.' && name !== '..'; }

  function download(bytes, name, type) {
    var url = URL.createObjectURL(new Blob([bytes], {type: type}));
    var a = document.createElement('a');
    a.href = url;
    a.download = name;
    a.click();
    setTimeout(function() { URL.revokeObjectURL(url); }, 1000);
  }

  // The text's file name: the template file's, .kal made .txt.
  function textName(name) { return name.replace(/\.kal$/i, '') + '.txt'; }

  function downloadText(name) {
    window.kalmirStorage.read(function() {
      var reply = ask('kalmir_web_export_text', [folder + '/' + name, name, textPath]);
      if (!reply.ok) {
        message('No text: ' + reply.lines.join(' ') + '.');
        return;
      }
      var bytes = FS.readFile(textPath);
      FS.unlink(textPath);
      download(bytes, textName(name), 'text/plain;charset=utf-8');
      message(['Downloaded the text of ' + name + ' as ' + textName(name) + '.']
                  .concat(reply.lines).join('\n'));
    });
  }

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
        download(FS.readFile(folder + '/' + name), name, 'application/octet-stream');
      });
      var text = document.createElement('button');
      text.type = 'button';
      text.textContent = 'Text';
      text.title = 'Download the text form of ' + name + ', as kalmir templates export writes it';
      text.addEventListener('click', function() { downloadText(name); });
      item.appendChild(link);
      item.appendChild(document.createTextNode(' '));
      item.appendChild(text);
      list.appendChild(item);
    });
  }

  function storageChanged() {
    if (document.getElementById('templates').classList.contains('shown')) listFiles();
  }

  document.getElementById('files-button').addEventListener('click', function() {
    message('');
    // Another tab may have stored something meanwhile.
    window.kalmirStorage.read(function() {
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

  // The chosen file of an <input type=file>, its bytes given to `then`.
  function chosenFile(input, then) {
    input.addEventListener('change', function(e) {
      var file = e.target.files[0];
      e.target.value = '';
      if (!file) return;
      file.arrayBuffer().then(function(buffer) { then(file.name, new Uint8Array(buffer)); });
    });
  }

  // A template file (.kal), checked by the program before it is added.
  chosenFile(document.getElementById('upload'), function(name, bytes) {
    if (!validName(name)) {
      message('Not added: "' + name + '" cannot be a template file name. Nothing was changed.');
      return;
    }
    FS.writeFile(uploadPath, bytes);
    var reply = ask('kalmir_web_check_upload', [uploadPath, name]);
    FS.unlink(uploadPath);
    if (!reply.ok) {
      message('Not added: ' + reply.lines.join(' ') + '. Nothing was changed.');
      return;
    }
    var path = folder + '/' + name;
    window.kalmirStorage.read(function() {
      if (FS.analyzePath(path).exists &&
          !window.confirm('A template file named ' + name + ' is already kept here. Replace it?')) {
        message('Not added: ' + name + ' was kept as it was.');
        return;
      }
      window.kalmirStorage.change(function() { FS.writeFile(path, bytes); }, function(_, error) {
        message(error ? notKept(name, error) : 'Added ' + name + '.');
        listFiles();
      });
    });
  });

  // A text, imported all or nothing into a template file the person names.
  chosenFile(document.getElementById('upload-text'), function(label, bytes) {
    var name = window.prompt('Import the templates of ' + label + ' into which template file?',
                             label.replace(/\.txt$/i, '') + '.kal');
    if (name === null) {
      message('Nothing imported.');
      return;
    }
    if (!validName(name)) {
      message('Nothing imported: "' + name + '" cannot be a template file name.');
      return;
    }
    var path = folder + '/' + name;
    FS.writeFile(textPath, bytes);
    window.kalmirStorage.read(function() {
      // Records of the same names are replaced only with the person's yes.
      var stored = ask('kalmir_web_names_stored', [path, textPath]);
      var replace = stored.ok && stored.lines.length > 0;
      if (replace && !window.confirm(name + ' already holds the templates named ' +
                                     stored.lines.join(', ') + '. Replace them with those of ' +
                                     label + '?')) {
        FS.unlink(textPath);
        message('Nothing imported into ' + name + ': it was kept as it was.');
        return;
      }
      window.kalmirStorage.change(function() {
        return ask('kalmir_web_import_text', [path, name, textPath, label, replace ? 1 : 0]);
      }, function(reply, error) {
        if (FS.analyzePath(textPath).exists) FS.unlink(textPath);
        var said = reply ? reply.lines.join('\n') : 'Nothing imported: the program failed.';
        message(error && reply && reply.ok ? said + '\n' + notKept(name, error) : said);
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
