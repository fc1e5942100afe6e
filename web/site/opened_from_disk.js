// A page opened as a file loads no module script (the browser refuses them
// there), so app.js and the worker never start: this classic script says
// how to open the page instead. Served, it does nothing.
'use strict';

if (location.protocol === 'file:') {
    const message = document.createElement('p');
    message.className = 'failure';
    message.textContent = 'This page must be served to work: run make web-serve, or put its folder on any static ' +
                          'web server, and open the address it gives.';
    document.getElementById('summary').replaceChildren(message);
}
